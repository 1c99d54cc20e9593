// For the tests of the Qt layer: a started tab on the offscreen platform,
// the menu commands as the user picks them, and the answers to the modal
// windows a command brings up (file dialogs, message boxes, dialogs).
#pragma once

#include <gtest/gtest.h>

#include <QMainWindow>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QString>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/midi_builder.h"
#include "windows/platform/platform.h"

using answer = std::function<void(QWidget* modal)>;

// Runs `action` and answers the modal windows it brings up, in order, as
// the user would; a modal window that comes back after another one closed
// counts as new. One that nobody expected is a failure and is closed. An
// answer must not wait for a modal window of its own: what it clicks that
// opens one goes through `later`.
void run_answering(const std::vector<answer>& answers, const std::function<void()>& action);
void later(std::function<void()> step);

answer choose_file(const std::string& path, QString* title = nullptr, QStringList* filters = nullptr);
answer expect_box(const std::string& text, const std::string& title, QMessageBox::Icon icon);

QAction* find_action(QWidget* menu, const std::vector<QString>& path);
std::string read_file(const std::string& path);
void settle();

class qt_tab_fixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    void trigger(const std::vector<QString>& path);
    std::string write_bytes(const std::string& name, const bytes& content) const;
    // File > Open Midifile of `path`, answering the dialog and the note.
    void open_file(const std::string& path, int tracks);

    std::string folder;
    QMainWindow* window = nullptr;
    QPlainTextEdit* view = nullptr;
};
