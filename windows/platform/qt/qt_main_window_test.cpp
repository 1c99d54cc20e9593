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
#include <QTimer>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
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

void expect_menu(QWidget* menu, const std::vector<expected_item>& expected, const std::string& where)
{
    QList<QAction*> actions = menu->actions();
    ASSERT_EQ(actions.size(), static_cast<qsizetype>(expected.size())) << where;
    for (size_t i = 0; i < expected.size(); ++i) {
        QAction* action = actions[static_cast<qsizetype>(i)];
        EXPECT_EQ(action->text().toStdString(), expected[i].text) << where;
        if (expected[i].popup.empty()) {
            EXPECT_EQ(action->menu(), nullptr) << where << " " << expected[i].text;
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
        return write_bytes("song.mid", midi_file_of(1, 96,
                                                    {meta_text(0, 3, "Lead") + note_on(0, 0, 64, 90) +
                                                         note_off(96, 0, 64) + note_on(0, 0, 67, 90) +
                                                         note_off(96, 0, 67) + end_of_track(),
                                                     meta_text(0, 3, "Silence") + end_of_track()}));
    }
    void open_song() { open_file(write_song(), 2); }
    // The view as the user sees it: the temporary file without its track
    // separators and trailing blanks, one line per paragraph.
    static QString expected_view(std::string text)
    {
        std::erase(text, '\xFA');
        while (!text.empty() && std::strchr(" \t\r\n", text.back()) != nullptr)
            text.pop_back();
        return QString::fromLatin1(text.c_str()).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    }
};

TEST_F(qt_main_window_test, the_main_window_has_its_title_place_size_and_menu_bar)
{
    EXPECT_EQ(window->windowTitle().toStdString(), "QUINTARO for Windows v1.9");
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->pos(), QPoint(50, 100));
    EXPECT_EQ(window->size(), QSize(660, 480));
    expect_menu(window->menuBar(), expected_menu_bar(), "TABMENU");
}

TEST_F(qt_main_window_test, the_view_fills_the_client_area_in_a_fixed_pitch_courier_font)
{
    QWidget* client = window->centralWidget();
    EXPECT_EQ(view->parentWidget(), client);
    EXPECT_EQ(view->geometry(), client->rect());
    window->resize(500, 300);
    settle();
    EXPECT_EQ(view->geometry(), client->rect());
    EXPECT_EQ(view->lineWrapMode(), QPlainTextEdit::NoWrap);

    struct case_t {
        QString item;
        int pixels;
    };
    EXPECT_EQ(view->font().pixelSize(), 14);
    for (case_t c : {case_t{"&Huge", 24}, case_t{"&Medium", 18}, case_t{"&Small", 14}}) {
        trigger({"&Display", c.item});
        EXPECT_EQ(view->font().pixelSize(), c.pixels) << c.item.toStdString();
        EXPECT_EQ(view->font().family().toLower().toStdString(), "courier");
        EXPECT_TRUE(view->font().fixedPitch());
    }
}

TEST_F(qt_main_window_test, open_runs_through_the_real_file_dialog_and_fills_view_and_tracks_menu)
{
    std::string path = write_song();
    QString title;
    QStringList filters;
    run_answering({choose_file(path, &title, &filters), expect_box("2 tracks read in.", "Note:", QMessageBox::Critical)},
                  [&] { trigger({"&File", "&Open Midifile"}); });
    EXPECT_EQ(title.toStdString(), "Load Midifile");
    EXPECT_EQ(filters, QStringList{QStringLiteral("MID (*.mid *.MID)")});
    EXPECT_EQ(midi_file_name, path);

    QString shown = view->toPlainText();
    EXPECT_EQ(shown, expected_view(read_file(temp_tab_file)));
    EXPECT_TRUE(shown.contains(QString::fromStdString("Filename:     " + path + "\n")));
    fs::path made = fs::path(temp_tab_file).parent_path();
    EXPECT_EQ(made.parent_path(), fs::path(std::string(std::getenv("XDG_RUNTIME_DIR")) + "/quintaro"));
    EXPECT_EQ(fs::path(temp_tab_file).filename(), "zarvoxx.tmp");

    QAction* tracks = find_action(window->menuBar(), {"&Tracks"});
    ASSERT_NE(tracks, nullptr);
    QStringList items;
    for (QAction* action : tracks->menu()->actions())
        items << action->text();
    EXPECT_EQ(items, (QStringList{"&All Tracks", "Track 1", "Track 2 (e)"}));

    trigger({"&Tracks", "Track 2 (e)"});
    EXPECT_EQ(view->toPlainText().toStdString(), "Empty Track.");
    trigger({"&Tracks", "Track 1"});
    EXPECT_TRUE(view->toPlainText().contains(QStringLiteral("Lead")));
    EXPECT_FALSE(view->toPlainText().contains(QStringLiteral("Filename:")));
    trigger({"&Tracks", "&All Tracks"});
    EXPECT_EQ(view->toPlainText(), shown);
}

TEST_F(qt_main_window_test, colour_commands_paint_the_view)
{
    auto text_of = [&] { return view->palette().color(QPalette::Active, QPalette::Text); };
    auto base_of = [&] { return view->palette().color(QPalette::Active, QPalette::Base); };
    EXPECT_EQ(text_of(), QColor(0, 0, 0));
    EXPECT_EQ(base_of(), QColor(255, 255, 255));
    trigger({"Co&lors", "&Background", "&Cyan"});
    EXPECT_EQ(base_of(), QColor(0, 255, 255));
    trigger({"Co&lors", "&Foreground", "&Yellow"});
    EXPECT_EQ(text_of(), QColor(255, 255, 0));
    trigger({"Co&lors", "&Invert"});
    EXPECT_EQ(text_of(), QColor(0, 255, 255));
    EXPECT_EQ(base_of(), QColor(255, 255, 0));
    trigger({"Co&lors", "&Background", "W&heat"});
    EXPECT_EQ(base_of(), QColor(245, 222, 179));
}

TEST_F(qt_main_window_test, edit_commands_trade_text_with_the_system_clipboard)
{
    set_window_text(edit_window, "first\r\nsecond\r\n");
    QGuiApplication::clipboard()->clear();
    trigger({"&Edit", "&Select All"});
    trigger({"&Edit", "&Copy"});
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "first\nsecond\n");
    trigger({"&Edit", "Clear &Buffer"});
    EXPECT_EQ(view->toPlainText().toStdString(), "");
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "first\nsecond\n");
    trigger({"&Edit", "&Paste"});
    trigger({"&Edit", "&Paste"});
    EXPECT_EQ(view->toPlainText().toStdString(), "first\nsecond\nfirst\nsecond\n");
    trigger({"&Edit", "&Undo"});
    EXPECT_EQ(view->toPlainText().toStdString(), "first\nsecond\n");
    char text[64];
    get_window_text(edit_window, text, sizeof text);
    EXPECT_STREQ(text, "first\r\nsecond\r\n");
}

TEST_F(qt_main_window_test, help_opens_the_help_file_at_its_contents)
{
    trigger({"&Help", "&QUINTARO"});
    QTextBrowser* browser = nullptr;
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
    run_answering({expect_box("Can't read MIDI header.", "Error", QMessageBox::Critical),
                   expect_box("ERROR: Invalid error string.", "Error:", QMessageBox::Critical)},
                  [] {
                      report_error("Can't read MIDI header.");
                      report_error(nullptr);
                  });
    open_song();
    view->moveCursor(QTextCursor::Start);
    view->insertPlainText(QStringLiteral("edited\n"));
    std::string target = folder + "/saved.tab";
    QString title;
    run_answering({choose_file(target, &title)}, [&] { trigger({"&File", "&Save Tabulature"}); });
    EXPECT_EQ(title.toStdString(), "Save Tabulature");
    std::string saved = read_file(target);
    EXPECT_EQ(saved.rfind("edited\r\n", 0), 0u);
    EXPECT_EQ(QString::fromLatin1(saved.c_str()).replace(QStringLiteral("\r\n"), QStringLiteral("\n")),
              view->toPlainText());
}

TEST_F(qt_main_window_test, quit_deletes_the_temporary_file)
{
    open_song();
    ASSERT_TRUE(fs::exists(temp_tab_file));
    trigger({"&File", "&Quit"});
    EXPECT_FALSE(fs::exists(temp_tab_file));
    EXPECT_EQ(tab_buffer, nullptr);
}

TEST_F(qt_main_window_test, closing_the_window_destroys_it_and_removes_the_temporary_file_and_folder)
{
    open_song();
    std::string made = fs::path(temp_tab_file).parent_path().string();
    window->close();
    settle();
    EXPECT_EQ(widget_of(main_window), nullptr);
    EXPECT_FALSE(fs::exists(temp_tab_file));
    EXPECT_FALSE(fs::exists(made));
}

}  // namespace
