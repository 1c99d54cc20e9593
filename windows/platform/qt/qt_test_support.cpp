/*
 * Drives the real application from inside a test, by picking its menu commands and answering the
 * modal windows they open. A command blocks inside the modal window's own event loop, so
 * run_answering keeps a timer going that fires in that loop and hands the window to the next
 * answer. Answers check the window and put off the closing click through later, so that they
 * return first. The fixture starts the application in a fresh folder for each test, and its
 * trigger must run inside run_answering whenever the command opens a modal window.
 */
#include "windows/platform/qt/qt_test_support.h"

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <cstdlib>
#include <unistd.h>

#include "core/settings.h"
#include "windows/application.h"
#include "windows/loading.h"
#include "windows/platform/qt/qt_platform.h"

namespace fs = std::filesystem;

void run_answering(const std::vector<answer>& answers, const std::function<void()>& action)
{
    size_t next = 0;
    QPointer<QWidget> last;
    QTimer timer;
    timer.setInterval(10);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        // The same window seen on a later tick is not answered twice. Once it has closed, last
        // becomes null again, so a window shown afterwards counts as new.
        if (modal == last)
            return;
        last = modal;
        if (modal == nullptr)
            return;
        if (next < answers.size()) {
            answers[next++](modal);
        } else {
            ADD_FAILURE() << "unexpected " << modal->metaObject()->className() << " "
                          << modal->windowTitle().toStdString();
            // Closing the unexpected dialog lets action() return, where the test would otherwise
            // hang in the dialog's loop.
            if (auto* dialog = qobject_cast<QDialog*>(modal))
                dialog->done(0);
        }
    });
    timer.start();
    action();
    timer.stop();
    // Catches the opposite case as well, an expected window that never came up.
    EXPECT_EQ(next, answers.size()) << "modal windows answered";
}

// A zero timeout runs the step when control is back in the event loop, so after the answer that
// asked for it has returned.
void later(std::function<void()> step) { QTimer::singleShot(0, qApp, std::move(step)); }

answer choose_file(const std::string& path, QString* title, QStringList* filters)
{
    // The two pointers are captured as they are, so what they point to must live until the dialog
    // has been answered.
    return [=](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(dialog, nullptr) << modal->metaObject()->className();
        if (title != nullptr)
            *title = dialog->windowTitle();
        if (filters != nullptr)
            *filters = dialog->nameFilters();
        // Typed into the name field, as the user would: selectFile leaves
        // the field alone while it has the focus. The dialog also reads its
        // folder in the background, so the choice is made again until the
        // dialog closes.
        auto* retry = new QTimer(dialog);
        QFileInfo chosen(QString::fromStdString(path));
        auto choose = [dialog, chosen] {
            dialog->setDirectory(chosen.absolutePath());
            if (auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
                name->setText(chosen.fileName());
            else
                dialog->selectFile(chosen.absoluteFilePath());
            // accept is protected in QFileDialog, so it is called by name through the meta-object.
            QMetaObject::invokeMethod(dialog, "accept", Qt::DirectConnection);
        };
        // The timer is a child of the dialog and the dialog is the connection's context, so the
        // retries end with the dialog.
        QObject::connect(retry, &QTimer::timeout, dialog, choose);
        retry->start(50);
        choose();
    };
}

answer expect_box(const std::string& text, const std::string& title, QMessageBox::Icon icon)
{
    return [=](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr) << modal->metaObject()->className() << " instead of " << text;
        EXPECT_EQ(box->text().toStdString(), text);
        EXPECT_EQ(box->windowTitle().toStdString(), title);
        EXPECT_EQ(box->icon(), icon);
        QAbstractButton* ok = box->button(QMessageBox::Ok);
        // The button may be gone by the time the step runs, which the guarded pointer shows as
        // null.
        later([ok = QPointer<QAbstractButton>(ok)] {
            if (ok)
                ok->click();
        });
    };
}

// Walks one menu level for each entry of the path: {"&File", "Print &Setup"} finds File, steps
// into its submenu and returns the second action. Texts must match exactly, the & included. A
// missing entry, an empty path or a step into an item without a submenu gives null.
QAction* find_action(QWidget* menu, const std::vector<QString>& path)
{
    QWidget* level = menu;
    for (size_t depth = 0; depth < path.size(); ++depth) {
        QAction* found = nullptr;
        for (QAction* action : level->actions())
            if (action->text() == path[depth])
                found = action;
        if (found == nullptr || depth + 1 == path.size())
            return found;
        level = found->menu();
        if (level == nullptr)
            return nullptr;
    }
    return nullptr;
}

std::string read_file(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream content;
    content << file.rdbuf();
    return content.str();
}

void settle()
{
    // Handling one event may post another, so several passes are made to let such chains run out.
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
}

void qt_tab_fixture::SetUp()
{
    // Short, so that the file names in the converted text fit a printed line.
    static int tests = 0;
    // The process number keeps parallel test programs apart, the counter the tests within one
    // program.
    folder = (fs::temp_directory_path() / ("qt-" + std::to_string(::getpid()) + "-" + std::to_string(++tests))).string();
    fs::create_directories(folder);
    // Each test starts from the default Arrange choices.
    ::setenv("XDG_CONFIG_HOME", (folder + "/config").c_str(), 1);
    // The options are global and outlive a test, so they are reset, and the configuration folder
    // is set, before the application starts.
    tab_options = tab_options_record{};
    ASSERT_EQ(init_application(instance_handle{1}, sw_shownormal), 1);
    window = qobject_cast<QMainWindow*>(widget_of(main_window));
    ASSERT_NE(window, nullptr);
    view = qobject_cast<QPlainTextEdit*>(widget_of(edit_window));
    ASSERT_NE(view, nullptr);
    settle();
}

void qt_tab_fixture::TearDown()
{
    // The window goes first, while the buffer and the folder it may still use exist.
    destroy_window(main_window);
    free_tab_buffer();
    settle();
    std::error_code ignored;
    fs::remove_all(folder, ignored);
}

void qt_tab_fixture::trigger(const std::vector<QString>& path)
{
    QAction* action = find_action(window->menuBar(), path);
    ASSERT_NE(action, nullptr) << path.back().toStdString();
    // trigger returns when the command is done, including any modal window it ran.
    action->trigger();
    settle();
}

std::string qt_tab_fixture::write_bytes(const std::string& name, const bytes& content) const
{
    std::string path = folder + "/" + name;
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(content.data()), static_cast<std::streamsize>(content.size()));
    return path;
}

void qt_tab_fixture::open_file(const std::string& path, int tracks)
{
    run_answering({choose_file(path), expect_box(std::to_string(tracks) + " tracks read in.", "Note:",
                                                  QMessageBox::Critical)},
                  [&] { trigger({"&File", "&Open Midifile"}); });
}
