// The real main window on Qt's offscreen platform: the window, its menu
// bar and view, an Open through the real file dialog (answered by the
// test), the Tracks menu, colours, fonts, the clipboard, help, Save
// Tabulature and Quit.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QFontInfo>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBrowser>
#include <QTest>
#include <QTextCursor>
#include <QTimer>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include "core/front_end.h"
#include "core/settings.h"
#include "driver/run.h"
#include "tests/support/midi_builder.h"
#include "windows/application.h"
#include "windows/loading.h"
#include "windows/platform/qt/qt_platform.h"
#include "windows/platform/qt/qt_test_support.h"
#include "windows/tab.h"
#include "windows/test_support/expected_menu.h"

namespace {

namespace fs = std::filesystem;

// Compares one level of a menu with its expected items and calls itself for each popup, so the
// path in where grows to something like "TABMENU > &File". A failed ASSERT returns from this call
// alone; the callers above go on with their remaining items.
void expect_menu(QWidget* menu, const std::vector<expected_item>& expected, const std::string& where)
{
    QList<QAction*> actions = menu->actions();
    // The counts must agree before the loop, because it indexes actions by the size of expected.
    ASSERT_EQ(actions.size(), static_cast<qsizetype>(expected.size())) << where;
    for (size_t i = 0; i < expected.size(); ++i) {
        QAction* action = actions[static_cast<qsizetype>(i)];
        EXPECT_EQ(action->text().toStdString(), expected[i].text) << where;
        if (expected[i].popup.empty()) {
            EXPECT_EQ(action->menu(), nullptr) << where << " " << expected[i].text;
            // The command sits in the action's data, where add_command stores it as a qulonglong.
            EXPECT_EQ(action->data().toULongLong(), expected[i].command) << where << " " << expected[i].text;
        } else {
            ASSERT_NE(action->menu(), nullptr) << where << " " << expected[i].text;
            expect_menu(action->menu(), expected[i].popup, where + " > " + expected[i].text);
        }
    }
}

class qt_main_window_test : public qt_tab_fixture {
protected:
    std::string write_song()
    {
        // The second track has a name and an end but no notes. The tests rely on this: it is the
        // track that the Tracks menu lists as "Track 2 (e)" and that the view shows as "Empty
        // Track."
        return write_bytes("song.mid", midi_file_of(1, 96,
                                                    {meta_text(0, 3, "Lead") + note_on(0, 0, 64, 90) +
                                                         note_off(96, 0, 64) + note_on(0, 0, 67, 90) +
                                                         note_off(96, 0, 67) + end_of_track(),
                                                     meta_text(0, 3, "Silence") + end_of_track()}));
    }
    // The 2 is the number of tracks write_song puts in the file; change both together.
    void open_song() { open_file(write_song(), 2); }
    // The view as the user sees it: the temporary file without its track
    // separators and trailing blanks, one line per paragraph.
    static QString expected_view(std::string text)
    {
        std::erase(text, '\xFA');
        // strchr also finds the terminating zero of its list, so trailing zero bytes are trimmed
        // along with the blanks. The empty check has to come first, since back() needs at least
        // one character.
        while (!text.empty() && std::strchr(" \t\r\n", text.back()) != nullptr)
            text.pop_back();
        // Latin-1 turns each byte into exactly one character, and the CR LF pairs become the
        // single line feeds with which toPlainText separates paragraphs.
        return QString::fromLatin1(text.c_str()).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    }
};

TEST_F(qt_main_window_test, the_main_window_has_its_title_place_size_and_menu_bar)
{
    EXPECT_EQ(window->windowTitle().toStdString(), "QUINTARO for Windows v1.9");
    EXPECT_TRUE(window->isVisible());
    // For a top-level widget pos() is the corner of the window frame, while size() leaves the
    // frame out.
    EXPECT_EQ(window->pos(), QPoint(50, 100));
    EXPECT_EQ(window->size(), QSize(660, 480));
    expect_menu(window->menuBar(), expected_menu_bar(), "TABMENU");
}

// The model reads and marks the bar through platform.h alone (the Tracks
// items, the fingering's marks): every item must be found where the user
// sees it, by its place in its popup and by its command from the bar, and
// nothing past the ends or under a command no item has.
TEST_F(qt_main_window_test, the_menu_calls_find_every_item_by_place_and_by_command)
{
    menu_handle bar = get_menu(main_window);
    ASSERT_NE(bar, menu_handle::none);
    // The lambda is held in a std::function with a written type because it calls itself through
    // walk, which an auto variable could not do inside its own initializer.
    std::function<void(menu_handle, const std::vector<expected_item>&, const std::string&)> walk =
        [&](menu_handle menu, const std::vector<expected_item>& items, const std::string& where) {
            int count = static_cast<int>(items.size());
            ASSERT_EQ(get_menu_item_count(menu), count) << where;
            for (int place = 0; place < count; ++place) {
                const expected_item& item = items[static_cast<size_t>(place)];
                std::string here = where + " > " + item.text;
                EXPECT_EQ(get_menu_string(menu, static_cast<uint32_t>(place), mf_byposition), item.text) << here;
                if (!item.popup.empty()) {
                    // An item that opens a popup has no command of its own, so its id reads as
                    // 0xFFFFFFFF, the same value a bad position gives.
                    EXPECT_EQ(get_menu_item_id(menu, place), 0xFFFFFFFFu) << here;
                    walk(get_sub_menu(menu, place), item.popup, here);
                    continue;
                }
                EXPECT_EQ(get_sub_menu(menu, place), menu_handle::none) << here;
                EXPECT_EQ(get_menu_item_id(menu, place), item.command) << here;
                // The lookup starts at the bar and not at menu, so it also exercises the descent
                // into popups. It takes the first match, which means two items sharing a command
                // would fail here unless their texts were equal.
                EXPECT_EQ(get_menu_string(bar, item.command, mf_bycommand), item.text) << here;
                EXPECT_NE(get_menu_state(bar, item.command, mf_bycommand), 0xFFFFFFFFu) << here;
            }
            // The count is the first position past the end: with 3 items the valid places are 0 to
            // 2, and 3 must be refused.
            uint32_t past = static_cast<uint32_t>(count);
            EXPECT_EQ(get_menu_string(menu, past, mf_byposition), "") << where;
            EXPECT_EQ(get_menu_state(menu, past, mf_byposition), 0xFFFFFFFFu) << where;
            EXPECT_EQ(get_menu_item_id(menu, count), 0xFFFFFFFFu) << where;
            EXPECT_EQ(get_sub_menu(menu, count), menu_handle::none) << where;
            // A negative position can be passed here because get_sub_menu takes a signed int; the
            // calls with an unsigned item have no such case.
            EXPECT_EQ(get_sub_menu(menu, -1), menu_handle::none) << where;
        };
    walk(bar, expected_menu_bar(), "TABMENU");

    // A command is looked for below the menu asked, never beside it.
    menu_handle file = get_sub_menu(bar, 0);
    for (menu_handle menu : {bar, file}) {
        EXPECT_EQ(get_menu_string(menu, 39999, mf_bycommand), "");
        EXPECT_EQ(get_menu_state(menu, 39999, mf_bycommand), 0xFFFFFFFFu);
        EXPECT_FALSE(delete_menu(menu, 39999, mf_bycommand));
    }
    // Help lies under another popup of the bar, so a search that starts at File must miss it,
    // while Quit is found.
    EXPECT_EQ(get_menu_string(file, cmd_help, mf_bycommand), "");
    EXPECT_EQ(get_menu_string(file, cmd_quit, mf_bycommand), "&Quit");
    EXPECT_EQ(get_menu_state(bar, cmd_classic_fingering, mf_bycommand), mf_checked);
    EXPECT_EQ(get_menu_state(bar, cmd_playable_fingering, mf_bycommand), mf_unchecked);
}

TEST_F(qt_main_window_test, the_view_fills_the_client_area_in_a_fixed_pitch_courier_font)
{
    QWidget* client = window->centralWidget();
    EXPECT_EQ(view->parentWidget(), client);
    EXPECT_EQ(view->geometry(), client->rect());
    // The view has to follow a later resize as well as start out at the right size; the geometry
    // is read after settle().
    window->resize(500, 300);
    settle();
    EXPECT_EQ(view->geometry(), client->rect());
    EXPECT_EQ(view->lineWrapMode(), QPlainTextEdit::NoWrap);

    struct case_t {
        QString item;
        int pixels;
    };
    EXPECT_EQ(view->font().pixelSize(), 14);
    // The order matters. The view starts at 14 pixels, so testing Small first would pass even if
    // the command did nothing; going 24, 18, 14 makes each step a real change.
    for (case_t c : {case_t{"&Huge", 24}, case_t{"&Medium", 18}, case_t{"&Small", 14}}) {
        trigger({"&Display", c.item});
        EXPECT_EQ(view->font().pixelSize(), c.pixels) << c.item.toStdString();
        // family() and fixedPitch() on a QFont report what was requested, not the font the
        // platform matched, so these checks don't depend on Courier being installed.
        EXPECT_EQ(view->font().family().toLower().toStdString(), "courier");
        EXPECT_TRUE(view->font().fixedPitch());
    }
}

TEST_F(qt_main_window_test, open_runs_through_the_real_file_dialog_and_fills_view_and_tracks_menu)
{
    std::string path = write_song();
    QString title;
    QStringList filters;
    // The answers stand in the order in which the modal windows appear: first the file dialog,
    // then the box with the track count. Title and filters are filled in while the dialog is up,
    // so they can be read only after this call.
    run_answering({choose_file(path, &title, &filters), expect_box("2 tracks read in.", "Note:", QMessageBox::Critical)},
                  [&] { trigger({"&File", "&Open Midifile"}); });
    EXPECT_EQ(title.toStdString(), "Load Midifile");
    EXPECT_EQ(filters, QStringList{QStringLiteral("MID (*.mid *.MID)")});
    EXPECT_EQ(midi_file_name, path);

    QString shown = view->toPlainText();
    EXPECT_EQ(shown, expected_view(read_file(temp_tab_file)));
    EXPECT_TRUE(shown.contains(QString::fromStdString("Filename:     " + path + "\n")));
    // The temporary file lies one folder below quintaro in the runtime directory. That folder's
    // own name is not checked, just its parent and the file's name.
    fs::path made = fs::path(temp_tab_file).parent_path();
    EXPECT_EQ(made.parent_path(), fs::path(std::string(std::getenv("XDG_RUNTIME_DIR")) + "/quintaro"));
    EXPECT_EQ(fs::path(temp_tab_file).filename(), "zarvoxx.tmp");

    QAction* tracks = find_action(window->menuBar(), {"&Tracks"});
    ASSERT_NE(tracks, nullptr);
    QStringList items;
    for (QAction* action : tracks->menu()->actions())
        items << action->text();
    EXPECT_EQ(items, (QStringList{"&All Tracks", "Track 1", "Track 2 (e)"}));

    // The empty track comes first and All Tracks last, so the final comparison shows that the full
    // text returns after single tracks have replaced it.
    trigger({"&Tracks", "Track 2 (e)"});
    EXPECT_EQ(view->toPlainText().toStdString(), "Empty Track.");
    trigger({"&Tracks", "Track 1"});
    EXPECT_TRUE(view->toPlainText().contains(QStringLiteral("Lead")));
    // The Filename line belongs to the view of the whole file, so its absence shows that a single
    // track is on display.
    EXPECT_FALSE(view->toPlainText().contains(QStringLiteral("Filename:")));
    trigger({"&Tracks", "&All Tracks"});
    EXPECT_EQ(view->toPlainText(), shown);
}

TEST_F(qt_main_window_test, colour_commands_paint_the_view)
{
    // Both lambdas read the palette afresh at each call, so they see the colours as they are after
    // the latest command.
    auto text_of = [&] { return view->palette().color(QPalette::Active, QPalette::Text); };
    auto base_of = [&] { return view->palette().color(QPalette::Active, QPalette::Base); };
    EXPECT_EQ(text_of(), QColor(0, 0, 0));
    EXPECT_EQ(base_of(), QColor(255, 255, 255));
    trigger({"Co&lors", "&Background", "&Cyan"});
    EXPECT_EQ(base_of(), QColor(0, 255, 255));
    trigger({"Co&lors", "&Foreground", "&Yellow"});
    EXPECT_EQ(text_of(), QColor(255, 255, 0));
    // Invert swaps the pair: yellow on cyan becomes cyan on yellow. The two colours set before it
    // have to differ for the swap to show.
    trigger({"Co&lors", "&Invert"});
    EXPECT_EQ(text_of(), QColor(0, 255, 255));
    EXPECT_EQ(base_of(), QColor(255, 255, 0));
    trigger({"Co&lors", "&Background", "W&heat"});
    EXPECT_EQ(base_of(), QColor(245, 222, 179));
}

TEST_F(qt_main_window_test, edit_commands_trade_text_with_the_system_clipboard)
{
    set_window_text(edit_window, "first\r\nsecond\r\n");
    // Emptying the clipboard first makes sure the text found later was put there by Copy.
    QGuiApplication::clipboard()->clear();
    trigger({"&Edit", "&Select All"});
    trigger({"&Edit", "&Copy"});
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "first\nsecond\n");
    trigger({"&Edit", "Clear &Buffer"});
    EXPECT_EQ(view->toPlainText().toStdString(), "");
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "first\nsecond\n");
    trigger({"&Edit", "&Paste"});
    // Two pastes and one Undo show that Undo takes back the last paste alone: four lines become
    // two.
    trigger({"&Edit", "&Paste"});
    EXPECT_EQ(view->toPlainText().toStdString(), "first\nsecond\nfirst\nsecond\n");
    trigger({"&Edit", "&Undo"});
    EXPECT_EQ(view->toPlainText().toStdString(), "first\nsecond\n");
    char text[64];
    // The view holds bare line feeds, and get_window_text gives CR LF back. The result is 15
    // characters and a terminating zero, well within the 64 bytes.
    get_window_text(edit_window, text, sizeof text);
    EXPECT_STREQ(text, "first\r\nsecond\r\n");
}

TEST_F(qt_main_window_test, help_opens_the_help_file_at_its_contents)
{
    trigger({"&Help", "&QUINTARO"});
    QTextBrowser* browser = nullptr;
    // The help window is looked for among all top-level widgets, as the test has no pointer to it.
    // The visibility check passes over a browser that exists but is hidden.
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* candidate = qobject_cast<QTextBrowser*>(widget); candidate != nullptr && candidate->isVisible())
            browser = candidate;
    ASSERT_NE(browser, nullptr);
    EXPECT_EQ(browser->source().fileName().toStdString(), "ZARVO.HLP");
    EXPECT_TRUE(browser->toPlainText().contains(QStringLiteral("Open Midifile")));
    browser->close();
}

TEST_F(qt_main_window_test, report_error_is_an_error_box_and_save_writes_the_view)
{
    // A null message must still bring up a box, with a text of its own and the title "Error:"
    // where a real message has "Error".
    run_answering({expect_box("Can't read MIDI header.", "Error", QMessageBox::Critical),
                   expect_box("ERROR: Invalid error string.", "Error:", QMessageBox::Critical)},
                  [] {
                      report_error("Can't read MIDI header.");
                      report_error(nullptr);
                  });
    open_song();
    view->moveCursor(QTextCursor::Start);
    // This line exists only in the view, not in the temporary file, so finding it in the saved
    // file shows that Save writes what the view holds.
    view->insertPlainText(QStringLiteral("edited\n"));
    std::string target = folder + "/saved.tab";
    QString title;
    run_answering({choose_file(target, &title)}, [&] { trigger({"&File", "&Save Tabulature"}); });
    EXPECT_EQ(title.toStdString(), "Save Tabulature");
    std::string saved = read_file(target);
    // rfind with position 0 can match only at the very start, so this is a test for a prefix. It
    // also shows the line feed being written as CR LF.
    EXPECT_EQ(saved.rfind("edited\r\n", 0), 0u);
    EXPECT_EQ(QString::fromLatin1(saved.c_str()).replace(QStringLiteral("\r\n"), QStringLiteral("\n")),
              view->toPlainText());
}

TEST_F(qt_main_window_test, quit_deletes_the_temporary_file)
{
    open_song();
    // Without this check the test would pass for a file that had never been written.
    ASSERT_TRUE(fs::exists(temp_tab_file));
    trigger({"&File", "&Quit"});
    EXPECT_FALSE(fs::exists(temp_tab_file));
    EXPECT_EQ(tab_buffer, nullptr);
}

TEST_F(qt_main_window_test, closing_the_window_destroys_it_and_removes_the_temporary_file_and_folder)
{
    open_song();
    // The folder's path is taken before the close, since the checks below need it once the window
    // is gone.
    std::string made = fs::path(temp_tab_file).parent_path().string();
    window->close();
    settle();
    // After the close the handle must no longer lead to a widget; the test's window and view
    // pointers are not to be used from here on.
    EXPECT_EQ(widget_of(main_window), nullptr);
    EXPECT_FALSE(fs::exists(temp_tab_file));
    EXPECT_FALSE(fs::exists(made));
}

// The view keeps every byte it is given: each of 1 to 255, a CR and an LF
// on their own, a no-break space; only a character typed that no byte
// stands for reads as '?', and is counted.
TEST_F(qt_main_window_test, the_view_gives_back_every_byte_it_was_loaded_with)
{
    std::string bytes;
    // The bytes start at 1 because the text is passed as a C string, which a zero would end.
    for (int b = 1; b < 256; ++b)
        bytes += static_cast<char>(b);
    bytes += "\r\nlone CR\r and lone LF\n and \xA0 nbsp\r\n";
    set_window_text(edit_window, bytes.c_str());
    int length = get_window_text_length(edit_window);
    // The length leaves out the terminating zero. The buffer and the size passed are therefore one
    // larger, and the resize afterwards drops that zero so the strings compare byte for byte.
    std::string back(static_cast<size_t>(length) + 1, '\0');
    get_window_text(edit_window, back.data(), length + 1);
    back.resize(static_cast<size_t>(length));
    EXPECT_EQ(back, bytes);
    EXPECT_EQ(count_unheld_characters(edit_window), 0);

    view->moveCursor(QTextCursor::End);
    view->insertPlainText(QString::fromUtf8("\u20AC \u6F22 \U0001F3B8"));
    // The last character lies outside the 16-bit range and takes two QChars, yet it must count
    // once and come back as a single '?': 3 here, not 4.
    EXPECT_EQ(count_unheld_characters(edit_window), 3);
    length = get_window_text_length(edit_window);
    back.assign(static_cast<size_t>(length) + 1, '\0');
    get_window_text(edit_window, back.data(), length + 1);
    back.resize(static_cast<size_t>(length));
    EXPECT_EQ(back, bytes + "? ? ?");
}

TEST_F(qt_main_window_test, save_asks_before_typed_characters_become_question_marks)
{
    open_song();
    view->moveCursor(QTextCursor::Start);
    view->insertPlainText(QString::fromUtf8("\u20AC5 "));
    std::string target = folder + "/euro.tab";
    auto cancel = [](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->text().toStdString().rfind("1 typed character cannot be kept in a tab file", 0), 0u);
        QAbstractButton* no = box->button(QMessageBox::Cancel);
        ASSERT_NE(no, nullptr);
        // The click is put off with later(), and the QPointer turns null if the button is
        // destroyed before it comes, in which case nothing is clicked.
        later([no = QPointer<QAbstractButton>(no)] {
            if (no)
                no->click();
        });
    };
    // There is one answer and no file dialog in the list: Cancel has to end the command before a
    // name is asked for.
    run_answering({cancel}, [&] { trigger({"&File", "&Save Tabulature"}); });
    EXPECT_FALSE(fs::exists(target));
    auto ok = [](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        later([yes = QPointer<QAbstractButton>(box->button(QMessageBox::Ok))] {
            if (yes)
                yes->click();
        });
    };
    // The view still holds the euro sign after the Cancel, so the same question comes again; OK
    // then leads on to the file dialog.
    run_answering({ok, choose_file(target)}, [&] { trigger({"&File", "&Save Tabulature"}); });
    EXPECT_EQ(read_file(target).rfind("?5 ", 0), 0u);
}

// A file whose name is no UTF-8 opens through the real dialog (its bytes
// are kept from the dialog to the run), and names in messages read as the
// file system spells them.
TEST_F(qt_main_window_test, names_keep_their_bytes_and_messages_show_them_as_the_file_system_spells_them)
{
    std::string odd = folder + "/caf\xE9.mid";  // Latin-1, no UTF-8
    write_bytes("caf\xE9.mid", midi_file_of(0, 96, {note_on(0, 0, 64, 90) + note_off(96, 0, 64) + end_of_track()}));
    run_answering({choose_file(odd), expect_box("1 tracks read in.", "Note:", QMessageBox::Critical)},
                  [&] { trigger({"&File", "&Open Midifile"}); });
    EXPECT_EQ(midi_file_name, odd);
    // Latin-1 gives each byte of the path its own character, so the byte E9 must appear in the
    // view as one character and not as a replacement mark.
    EXPECT_TRUE(view->toPlainText().contains(QString::fromLatin1(("Filename:     " + odd).c_str())));

    std::string cafe = folder + "/Caf\xC3\xA9.mid";  // UTF-8
    // A FIFO exists under this name but is no regular file, which gives the open something to
    // refuse and a message that has to spell the UTF-8 name.
    ASSERT_EQ(::mkfifo(cafe.c_str(), 0600), 0);
    run_answering({expect_box("Can't open MIDI file '" + cafe + "'.\r\n", "Error", QMessageBox::Critical)},
                  [&] { open_named_midi_file(cafe); });
}

// The keys go to the view again once a menu is done with, however it was
// left: Alt (or Alt+letter), Escape, then a choice with the mouse left
// the bar holding the keys, and typing went nowhere until a click.
TEST_F(qt_main_window_test, keys_reach_the_view_again_after_the_menu_bar_is_left)
{
    window->activateWindow();
    // The key events need an active window, so a window that does not become active stops the test
    // here.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    // Keys are sent to the QWindow, so Qt itself chooses the widget that gets them by popup and
    // focus. Sent straight to the view, they would arrive whatever held the focus.
    QWindow* screen_window = window->windowHandle();
    struct case_t {
        const char* how;
        std::function<void()> leave_menu;
    };
    const case_t cases[] = {
        {"Alt+F, Escape, a choice", [&] {
             QTest::keyClick(screen_window, Qt::Key_F, Qt::AltModifier);
             settle();
             QTest::keyClick(screen_window, Qt::Key_Escape);
             settle();
             trigger({"&Display", "&Medium"});
         }},
        {"Alt, Escape", [&] {
             QTest::keyClick(screen_window, Qt::Key_Alt, Qt::AltModifier);
             settle();
             QTest::keyClick(screen_window, Qt::Key_Escape);
             settle();
         }},
        {"Alt+E, Escape, Escape", [&] {
             QTest::keyClick(screen_window, Qt::Key_E, Qt::AltModifier);
             settle();
             QTest::keyClick(screen_window, Qt::Key_Escape);
             settle();
             QTest::keyClick(screen_window, Qt::Key_Escape);
             settle();
         }},
    };
    for (const case_t& c : cases) {
        // The view is emptied for each case, as text left from the one before would spoil the
        // comparison with "abc".
        view->setPlainText("");
        view->setFocus();
        settle();
        c.leave_menu();
        settle();
        for (Qt::Key key : {Qt::Key_A, Qt::Key_B, Qt::Key_C})
            QTest::keyClick(screen_window, key);
        settle();
        EXPECT_EQ(QApplication::focusWidget(), view) << c.how;
        EXPECT_EQ(view->toPlainText().toStdString(), "abc") << c.how;
    }
}

}  // namespace
