// The Arrange menu on Qt's offscreen platform: its radio marks, the
// playable view, and the real Tuning, Capo and Suggest dialogs and the
// export's file dialog, worked as the user would.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QActionGroup>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QFileDialog>
#include <QGuiApplication>
#include <QRadioButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <thread>

#include "arranger/suggest.h"
#include "musicxml/musicxml.h"
#include "windows/application.h"
#include "windows/fingering_menu.h"
#include "windows/platform/qt/qt_platform.h"
#include "windows/platform/qt/qt_test_support.h"
#include "windows/tab.h"
#include "windows/test_support/playable_expectation.h"

namespace {

// Goes from the widget to its handle and back, so the lookup runs through the same get_dlg_item
// that the dialog procedures use.
QWidget* control(QWidget* dialog, int id) { return widget_of(get_dlg_item(handle_of(dialog), id)); }

// The cast yields null when the control is of another class, so a test's ASSERT_NE on the result
// checks both that the id exists and that it has the expected kind.
template <typename T>
T* control_as(QWidget* dialog, int id)
{
    return qobject_cast<T*>(control(dialog, id));
}

// The click is handed to `later` instead of being made inside the callback that inspects the
// dialog. QPointer turns null if the button is destroyed before then, and the click is skipped.
void click_later(QWidget* dialog, int id)
{
    QPointer<QAbstractButton> button = control_as<QAbstractButton>(dialog, id);
    later([button] {
        if (button)
            button->click();
    });
}

// Brings expected text into the form the view returns: one character per byte, and '\n' in place
// of "\r\n", because toPlainText separates lines with '\n'.
QString as_view(const std::string& text) { return QString::fromLatin1(text.c_str()).replace("\r\n", "\n"); }

class qt_arrange_test : public qt_tab_fixture {
protected:
    // Lead plays 64 and then 67 for 96 ticks each while Bass holds 40 for 192, so both tracks end
    // together. Different pitches per track make a view of one track differ from a view of the
    // other.
    bytes song = midi_file_of(1, 96,
                              {meta_text(0, 3, "Lead") + note_on(0, 0, 64, 90) + note_off(96, 0, 64) +
                                   note_on(0, 0, 67, 90) + note_off(96, 0, 67) + end_of_track(),
                               meta_text(0, 3, "Bass") + note_on(0, 1, 40, 80) + note_off(192, 1, 40) + end_of_track()});
    QAction* action(const QString& item) { return find_action(window->menuBar(), {"&Arrange", item}); }
    // The fingering is chosen before the file is opened, so the first text the view shows is
    // already the playable one. The path is returned because expected_text needs it.
    std::string open_playable_song()
    {
        trigger({"&Arrange", "&Playable fingering"});
        std::string path = write_bytes("song.mid", song);
        open_file(path, 2);
        return path;
    }
};

TEST_F(qt_arrange_test, the_fingerings_are_radio_items_and_playable_reconverts_the_view)
{
    // Both items are looked up before a file is open, so the checks below cover the marks the menu
    // starts with.
    QAction* playable = action("&Playable fingering");
    QAction* classic = action("&Classic fingering");
    ASSERT_NE(playable, nullptr);
    ASSERT_NE(classic, nullptr);
    EXPECT_TRUE(classic->isCheckable());
    EXPECT_TRUE(classic->isChecked());
    EXPECT_FALSE(playable->isChecked());
    ASSERT_NE(classic->actionGroup(), nullptr);
    EXPECT_EQ(classic->actionGroup(), playable->actionGroup());
    EXPECT_TRUE(classic->actionGroup()->isExclusive());  // drawn with round marks
    EXPECT_FALSE(action("&Tuning...")->isCheckable());

    std::string path = write_bytes("song.mid", song);
    open_file(path, 2);
    // Kept for the end of the test, where going to playable and back must give the same classic
    // text again.
    QString classic_view = view->toPlainText();
    trigger({"&Arrange", "&Playable fingering"});
    EXPECT_TRUE(playable->isChecked());
    EXPECT_FALSE(classic->isChecked());
    // The file is not reopened: choosing the item alone has to replace the text already shown.
    EXPECT_EQ(view->toPlainText(), as_view(expected_text(song, path, {})));
    // The menu counts tracks from 1 and the last argument of expected_text from 0, so "Track 2"
    // goes with 1.
    trigger({"&Tracks", "Track 2"});
    EXPECT_EQ(view->toPlainText(), as_view(expected_text(song, path, {}, 1)));
    trigger({"&Arrange", "&Classic fingering"});
    EXPECT_TRUE(classic->isChecked());
    // One track is shown here while classic_view holds all of them, so the exact comparison waits
    // until All Tracks is chosen.
    EXPECT_FALSE(view->toPlainText().isEmpty());
    trigger({"&Tracks", "&All Tracks"});
    EXPECT_EQ(view->toPlainText(), classic_view);
}

TEST_F(qt_arrange_test, the_tuning_dialog_is_a_drop_down_list_and_octave_buttons)
{
    std::string path = open_playable_song();
    QStringList listed;
    // Runs while the modal dialog is open, inside the trigger below. A failing ASSERT leaves just
    // this lambda, not the test.
    auto choose_drop_d = [&](QWidget* modal) {
        auto* dialog = qobject_cast<QDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->windowTitle().toStdString(), "Tuning");
        auto* list = control_as<QComboBox>(dialog, id_tuning_list);
        ASSERT_NE(list, nullptr);
        EXPECT_FALSE(list->isEditable());
        for (int i = 0; i < list->count(); ++i)
            listed << list->itemText(i);
        EXPECT_EQ(list->currentText().toStdString(), "standard");
        EXPECT_EQ(dialog->focusWidget(), list);
        EXPECT_TRUE(control_as<QRadioButton>(dialog, id_octave_auto)->isChecked());
        list->setCurrentIndex(list->findText("drop-d"));
        // A real click is needed: the platform clears the other buttons of the group in its
        // handler of the clicked signal, and setChecked would not emit that, leaving the auto
        // button checked as well.
        control_as<QRadioButton>(dialog, id_octave_sounding)->click();
        EXPECT_FALSE(control_as<QRadioButton>(dialog, id_octave_auto)->isChecked());
        click_later(dialog, idok);
    };
    run_answering({choose_drop_d}, [&] { trigger({"&Arrange", "&Tuning..."}); });
    QStringList names;
    for (const std::string& name : tuning_names())
        names << QString::fromStdString(name);
    // Compares order as well as content: the list must offer the tunings in the sequence
    // tuning_names gives.
    EXPECT_EQ(listed, names);
    EXPECT_EQ(view->toPlainText(), as_view(expected_text(song, path, {"drop-d", 0, octave_choice::sounding})));

    // Escape changes nothing.
    run_answering({[](QWidget* modal) {
                      // The tuning in force is drop-d by now, so another one is selected first; if
                      // Escape accepted the dialog, arranger_view would show it.
                      auto* list = control_as<QComboBox>(modal, id_tuning_list);
                      list->setCurrentIndex(list->findText("standard"));
                      // The guarded pointer covers the case that the dialog is gone before the key
                      // is sent.
                      later([modal = QPointer<QWidget>(modal)] {
                          if (modal)
                              QTest::keyClick(modal, Qt::Key_Escape);
                      });
                  }},
                  [&] { trigger({"&Arrange", "&Tuning..."}); });
    EXPECT_EQ(arranger_view.tuning, "drop-d");
}

TEST_F(qt_arrange_test, the_capo_dialog_refuses_a_fret_off_the_range_and_takes_one_on_it)
{
    std::string path = open_playable_song();
    // Builds the answer to one appearance of the Capo dialog. `first` asks for the check of the
    // initial "0", which makes sense before anything was typed.
    auto type_fret = [](const char* fret, bool first) {
        return [fret, first](QWidget* modal) {
            EXPECT_EQ(modal->windowTitle().toStdString(), "Capo");
            auto* field = control_as<QLineEdit>(modal, id_capo_fret);
            ASSERT_NE(field, nullptr);
            if (first) {
                EXPECT_EQ(field->text().toStdString(), "0");
            }
            field->setText(fret);
            click_later(modal, idok);
        };
    };
    // The answers are in the order the windows must come: 15 is beyond 12 and brings the error
    // box, after which a Capo dialog has to be in front again to take 5.
    run_answering({type_fret("15", true),
                   expect_box("The capo goes on a fret from 0 to 12 (0: no capo).", "Error", QMessageBox::Critical),
                   type_fret("5", false)},
                  [&] { trigger({"&Arrange", "C&apo..."}); });
    EXPECT_EQ(arranger_view.capo, 5);
    EXPECT_EQ(view->toPlainText(), as_view(expected_text(song, path, {"standard", 5})));
}

TEST_F(qt_arrange_test, suggest_lists_three_guitars_and_apply_takes_the_one_checked)
{
    std::string path = open_playable_song();
    score_reading reading = score_of(song);
    // The ranking is computed here directly from the score, for both tracks, and serves as the
    // reference for what the dialog lists.
    std::vector<suggestion> best = rank_guitars(reading.value, {0, 1}, expected_request("", {}, -1, 2).arrange);
    // The code below indexes best[0] to best[2], so a shorter ranking has to stop the test here.
    ASSERT_GE(best.size(), 3u);
    run_answering({[&](QWidget* modal) {
                      EXPECT_EQ(modal->windowTitle().toStdString(), "Suggest");
                      // The heading says in what order the list goes, whole.
                      auto* heading = control_as<QLabel>(modal, id_suggest_heading);
                      ASSERT_NE(heading, nullptr);
                      EXPECT_TRUE(heading->text().startsWith("Best first: fewest notes dropped"));
                      // A label that needs more width than it has would be cut, so the text's own
                      // width must not exceed the label's.
                      EXPECT_LE(heading->sizeHint().width(), heading->width()) << heading->text().toStdString();
                      for (int i = 0; i < 3; ++i) {
                          // The ids of the three choices follow one another, as do those of their
                          // figures, so row i is the first id plus i.
                          auto* choice = control_as<QRadioButton>(modal, id_suggest_choice + i);
                          ASSERT_NE(choice, nullptr);
                          // For i = 0 the text starts with "&1" and two blanks: the ampersand
                          // makes the digit the button's shortcut key.
                          EXPECT_TRUE(choice->text().startsWith(QString("&%1  ").arg(i + 1)));
                          EXPECT_TRUE(choice->text().contains(QString::fromStdString(best[size_t(i)].instrument.tuning)));
                          EXPECT_EQ(choice->isChecked(), i == 0);
                          auto* figures = control_as<QLabel>(modal, id_suggest_figures + i);
                          ASSERT_NE(figures, nullptr);
                          EXPECT_TRUE(figures->text().startsWith("cost ")) << figures->text().toStdString();
                      }
                      // The third guitar is taken because the first is preselected; applying the
                      // preselection by mistake would then show in the values compared below.
                      control_as<QRadioButton>(modal, id_suggest_choice + 2)->click();
                      EXPECT_FALSE(control_as<QRadioButton>(modal, id_suggest_choice)->isChecked());
                      click_later(modal, idok);
                  }},
                  [&] { trigger({"&Arrange", "&Suggest..."}); });
    EXPECT_EQ(arranger_view.tuning, best[2].instrument.tuning);
    EXPECT_EQ(arranger_view.capo, best[2].instrument.capo);
    // The octave has no check of its own above; a wrong one shows up here, in the text.
    EXPECT_EQ(view->toPlainText(),
              as_view(expected_text(song, path, {best[2].instrument.tuning, best[2].instrument.capo, best[2].octave})));
}

TEST_F(qt_arrange_test, export_goes_through_the_real_save_dialog)
{
    std::string path = open_playable_song();
    std::string target = folder + "/song.musicxml";
    QString title;
    QStringList filters;
    // The answer stores the title and filters it saw through the two pointers, to be compared once
    // the dialog has closed.
    run_answering({choose_file(target, &title, &filters)}, [&] { trigger({"&Arrange", "&Export MusicXML..."}); });
    EXPECT_EQ(title.toStdString(), "Export MusicXML");
    // The extension appears in both cases because the platform's filter text adds the upper-case
    // pattern to the lower-case one.
    EXPECT_EQ(filters, QStringList{"MusicXML (*.musicxml *.MUSICXML)"});
    playable_request request = expected_request(path, {}, -1, 2);
    // The exported file ends its lines with a single '\n', so the request is adjusted before the
    // reference is written.
    request.text.line_end = "\n";
    std::string expected;
    // The writer delivers its output in pieces, which are joined here to compare the whole file
    // byte for byte.
    write_musicxml(score_of(song).value, request, [&expected](std::string_view piece) { expected.append(piece); });
    EXPECT_EQ(read_file(target), expected);
}

// A melody long enough that the playable text wraps at whatever width it
// is given.
bytes long_melody(int notes)
{
    // The pitch climbs by 5 and wraps within 40 to 63: 40, 45, 50, 55, 60, then 41. As 5 and 24
    // share no factor, 24 different pitches pass before one repeats.
    bytes events;
    for (int i = 0; i < notes; ++i)
        events = events + note_on(0, 0, 40 + (i * 5) % 24, 90) + note_off(48, 0, 40 + (i * 5) % 24);
    return midi_file_of(0, 96, {events + end_of_track()});
}

TEST_F(qt_arrange_test, every_playable_line_ends_inside_the_view_at_each_font)
{
    trigger({"&Arrange", "&Playable fingering"});
    open_file(write_bytes("long.mid", long_melody(400)), 1);
    // The sizes jump from small to huge and back to medium, so the text has to be wrapped again
    // both for larger and for smaller letters.
    for (const QString& font : {QString("&Small"), QString("&Huge"), QString("&Medium")}) {
        trigger({"&Display", font});
        settle();
        // No line end is hidden: nothing to scroll to sideways.
        EXPECT_EQ(view->horizontalScrollBar()->maximum(), 0) << font.toStdString();
        // Counted in characters over the whole text, since the check below asks how near the
        // longest line comes to the edge.
        int longest = 0;
        for (const QString& line : view->toPlainText().split('\n'))
            longest = std::max(longest, static_cast<int>(line.size()));
        // And the lines use the room there is.
        int room = QFontMetrics(view->font()).horizontalAdvance(QString(longest + 8, '-'));
        // Eight more characters than the longest line must no longer fit. With a longest line of
        // 90, a row of 98 dashes has to be wider than the viewport; text wrapped much too early
        // fails here.
        EXPECT_GT(room, view->viewport()->width()) << font.toStdString() << " " << longest;
    }
}

TEST_F(qt_arrange_test, the_export_dialog_proposes_the_midi_files_name)
{
    std::string path = open_playable_song();
    QString proposed;
    run_answering({[&](QWidget* modal) {
                      auto* dialog = qobject_cast<QFileDialog*>(modal);
                      ASSERT_NE(dialog, nullptr);
                      // The object name belongs to Qt's own file dialog. If no such field is
                      // found, `proposed` stays empty and the comparison after the dialog fails.
                      if (auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
                          proposed = dialog->directory().absoluteFilePath(name->text());
                      // The proposal is all that is tested, so the dialog is given up and no file
                      // is chosen.
                      dialog->reject();
                  }},
                  [&] { trigger({"&Arrange", "&Export MusicXML..."}); });
    EXPECT_EQ(proposed.toStdString(), folder + "/song.musicxml");
}

// Suggest ranks every guitar: the window must show that it is busy and go
// on painting meanwhile, not freeze with the arrow until the list comes.
TEST_F(qt_arrange_test, suggest_shows_the_busy_cursor_while_the_window_goes_on_painting)
{
    trigger({"&Arrange", "&Playable fingering"});
    // The 3000 notes make the ranking last long enough for the timer below to fire during it.
    open_file(write_bytes("long.mid", long_melody(3000)), 1);
    bool painted_while_busy = false;
    QTimer watcher;
    // A timer of interval 0 fires whenever the event loop is otherwise idle. Finding the wait
    // cursor in it proves that events are handled while the work is under way.
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        const QCursor* cursor = QGuiApplication::overrideCursor();
        if (cursor != nullptr && cursor->shape() == Qt::WaitCursor && !painted_while_busy) {
            painted_while_busy = true;
            // A Close meanwhile would free what the ranking reads: it waits.
            window->close();
        }
    });
    watcher.start(0);
    run_answering({[&](QWidget* modal) {
                      EXPECT_EQ(modal->windowTitle().toStdString(), "Suggest");
                      // The busy cursor has to be taken back before the list appears, not just
                      // when the command ends.
                      EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
                      click_later(modal, idcancel);
                  }},
                  [&] { trigger({"&Arrange", "&Suggest..."}); });
    // Stopped before the checks, so that no further tick runs the lambda, which refers to a local
    // of this test.
    watcher.stop();
    EXPECT_TRUE(painted_while_busy);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    // The Close made during the ranking must have had no effect: the window is still shown and its
    // handle still leads to a widget.
    EXPECT_TRUE(window->isVisible());
    EXPECT_NE(widget_of(main_window), nullptr);
}

// Escape while cancellable work runs reaches the work as its flag, and the
// work's end is waited for: the key is the one input let through.
TEST_F(qt_arrange_test, escape_gives_up_cancellable_work)
{
    // The key is pressed again and again, so the test does not depend on one press falling into
    // the time the work runs.
    QTimer presser;
    QObject::connect(&presser, &QTimer::timeout, [&] { QTest::keyClick(window, Qt::Key_Escape); });
    presser.start(10);
    bool saw_it = false;
    const bool cancelled = run_cancellable_work([&](const std::atomic<bool>& stop) {
        // The deadline keeps a lost Escape from hanging the test: after 30 seconds the loop ends
        // with the flag unset and the checks fail.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!stop && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // Records why the loop ended: true for the flag, false for the deadline.
        saw_it = stop;
    });
    // The presses must end before the second run below, which expects that nobody gives it up.
    presser.stop();
    EXPECT_TRUE(cancelled);
    EXPECT_TRUE(saw_it);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    // Work that ends by itself was not given up.
    EXPECT_FALSE(run_cancellable_work([](const std::atomic<bool>&) {}));
}

}  // namespace
