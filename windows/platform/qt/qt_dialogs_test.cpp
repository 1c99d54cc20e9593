// The real Option Panel, Display Chord and options-file dialogs on Qt's
// offscreen platform, worked as the user would.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "core/settings.h"
#include "windows/application.h"
#include "windows/platform/qt/qt_platform.h"
#include "windows/platform/qt/qt_test_support.h"
#include "windows/tab.h"

namespace {

// Finds a control the way a dialog procedure does, by handle and id, so the tests exercise
// get_dlg_item as well.
QWidget* control(QWidget* dialog, int id) { return widget_of(get_dlg_item(handle_of(dialog), id)); }

template <typename T>
T* control_as(QWidget* dialog, int id)
{
    // Null if the control is missing or of another class. Most callers use the result straight
    // away, so a wrong id ends the test run rather than failing one check.
    return qobject_cast<T*>(control(dialog, id));
}

std::string text_of(QWidget* widget)
{
    // Check boxes, radio buttons and push buttons all derive from QAbstractButton and are served
    // here. A null widget fails each cast and ends as "?", which shows up in the comparison.
    if (auto* button = qobject_cast<QAbstractButton*>(widget))
        return button->text().toStdString();
    if (auto* label = qobject_cast<QLabel*>(widget))
        return label->text().toStdString();
    if (auto* field = qobject_cast<QLineEdit*>(widget))
        return field->text().toStdString();
    if (auto* view = qobject_cast<QPlainTextEdit*>(widget))
        return view->toPlainText().toStdString();
    return "?";
}

// Where the user clicks a check box or radio button: on its mark.
void click_on(QWidget* button)
{
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, button->height() / 2));
}

void click_later(QWidget* dialog, int id)
{
    QPointer<QAbstractButton> button = control_as<QAbstractButton>(dialog, id);
    // A click that opens a message box would not return until that box is closed, and the step
    // that should answer it could not run. Put off like this, the click comes after the current
    // step; the QPointer guards against a dialog already gone.
    later([button] {
        if (button)
            button->click();
    });
}

using qt_dialogs_test = qt_tab_fixture;

TEST_F(qt_dialogs_test, the_option_panel_is_a_real_dialog_with_every_control_in_its_tab_order)
{
    // These two values must show up in the panel: tuning 3 as D Modal, and print_tab 0 as a
    // checked Suppress Tab Output, whose meaning is the reverse of the setting.
    tab_options.tuning = 3;
    tab_options.print_tab = 0;
    // Kept across the steps, to prove that the error boxes return to the same panel and not to a
    // new one.
    QPointer<QWidget> panel;
    auto first_look = [&](QWidget* modal) {
        panel = modal;
        auto* dialog = qobject_cast<QDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->windowTitle().toStdString(), "Option Panel");
        struct expected {
            int id;
            const char* kind;
            const char* text;
        };
        // The ids are written as numbers, so a changed constant is noticed. The order matters too:
        // the controls that take focus must follow each other in the tab order as they do here.
        const expected controls[] = {
            {308, "QLabel", "Flags:"},
            {109, "QCheckBox", "Show Channel"},
            {103, "QCheckBox", "Suppress Tab Output"},
            {105, "QCheckBox", "Debug Output"},
            {106, "QCheckBox", "Force Fit Notes"},
            {108, "QCheckBox", "Show Special Parameters"},
            {104, "QCheckBox", "Suggest Transpose Values"},
            {107, "QCheckBox", "Override Errors"},
            {110, "QCheckBox", "Show Chords"},
            {113, "QLineEdit", "26"},
            {114, "QLabel", "Tab Values/Line:"},
            {116, "QLabel", "Transpose Steps:"},
            {115, "QLineEdit", "0"},
            {309, "QLabel", "Values:"},
            {311, "QLabel", "Tunings:"},
            {124, "QRadioButton", "Standard Tuning"},
            {121, "QRadioButton", "Drop D"},
            {122, "QRadioButton", "Open G"},
            {123, "QRadioButton", "D Modal"},
            {125, "QPushButton", "Close"},
        };
        std::vector<QWidget*> stops;
        for (const expected& c : controls) {
            QWidget* widget = control(dialog, c.id);
            ASSERT_NE(widget, nullptr) << c.id;
            EXPECT_STREQ(widget->metaObject()->className(), c.kind) << c.id;
            EXPECT_EQ(text_of(widget), c.text) << c.id;
            if (widget->focusPolicy() != Qt::NoFocus)
                stops.push_back(widget);
        }
        // Twenty controls less five labels.
        ASSERT_EQ(stops.size(), 15u);
        for (size_t i = 0; i + 1 < stops.size(); ++i) {
            // Widgets that refuse the focus are still part of Qt's chain, so they are stepped over
            // to reach the next real stop. The last stop is not followed, as the chain is a ring.
            QWidget* next = stops[i]->nextInFocusChain();
            while (next != nullptr && next->focusPolicy() == Qt::NoFocus)
                next = next->nextInFocusChain();
            EXPECT_EQ(next, stops[i + 1]) << "after " << text_of(stops[i]);
        }
        // The first stop is the Show Channel box, so the focus in this field is not the default
        // that dialog_box would give.
        EXPECT_EQ(dialog->focusWidget(), control(dialog, id_tab_values));
        EXPECT_TRUE(control_as<QCheckBox>(dialog, id_suppress_tab)->isChecked());
        EXPECT_TRUE(control_as<QRadioButton>(dialog, id_tuning_d_modal)->isChecked());

        // Clicks change the settings at once.
        click_on(control(dialog, id_show_channel));
        EXPECT_EQ(tab_options.show_channel, 1);
        click_on(control(dialog, id_suppress_tab));
        EXPECT_EQ(tab_options.print_tab, 1);
        click_on(control(dialog, id_tuning_open_g));
        EXPECT_EQ(tab_options.tuning, 2);
        EXPECT_FALSE(control_as<QRadioButton>(dialog, id_tuning_d_modal)->isChecked());
        // A second click on the chosen button must leave it on. With Qt's exclusive mode off the
        // click itself would clear it, and check_in_group sets it again.
        click_on(control(dialog, id_tuning_open_g));
        EXPECT_TRUE(control_as<QRadioButton>(dialog, id_tuning_open_g)->isChecked());

        // Neither Escape, Enter nor the Close of the frame ends it.
        QTest::keyClick(dialog, Qt::Key_Escape);
        // Return in a field reaches the procedure as idok, Escape as idcancel and close() as
        // wm_close; the panel must survive all three.
        QTest::keyClick(control(dialog, id_transpose), Qt::Key_Return);
        dialog->close();
        settle();
        EXPECT_TRUE(dialog->isVisible());

        control_as<QLineEdit>(dialog, id_transpose)->clear();
        // The field is emptied first, as typed keys are added to what is there. 31 is one above
        // the highest transpose value and the 0 below is one under the lowest line count, so both
        // limits are tried at their edge.
        QTest::keyClicks(control(dialog, id_transpose), "31");
        control_as<QLineEdit>(dialog, id_tab_values)->setText("0");
        click_later(dialog, id_panel_close);
    };
    // Only the transpose value is put right here. The line count is still 0, so the next Close
    // runs into the second check.
    auto correct_transpose = [&](QWidget* modal) {
        EXPECT_EQ(modal, panel.data());
        control_as<QLineEdit>(modal, id_transpose)->setText("-4");
        click_later(modal, id_panel_close);
    };
    auto correct_tab_values = [&](QWidget* modal) {
        EXPECT_EQ(modal, panel.data());
        control_as<QLineEdit>(modal, id_tab_values)->setText("12");
        click_later(modal, id_panel_close);
    };
    // The steps answer the modal windows in the order they appear: panel, error, panel, error,
    // panel. Transpose is therefore expected to be checked before the line count.
    run_answering({first_look,
                   expect_box("Transpose value must be between -30 and 30.", "Error", QMessageBox::Critical),
                   correct_transpose,
                   expect_box("Tab Line Count value must be between 1 and 26.", "Error", QMessageBox::Critical),
                   correct_tab_values},
                  [&] { trigger({"&Options", "&Option Panel"}); });
    // The panel is destroyed when dialog_box returns, which leaves the QPointer null.
    EXPECT_TRUE(panel.isNull() || !panel->isVisible());
    EXPECT_EQ(tab_options.transpose, -4);
    EXPECT_EQ(tab_options.tab_line_count, 12);
    EXPECT_EQ(tab_options.tuning, 2);
}

TEST_F(qt_dialogs_test, display_chord_shows_the_diagram_in_the_huge_font)
{
    // Set before the dialog opens, so that the diagram's base colour below can only match if the
    // user's background was applied.
    trigger({"Co&lors", "&Background", "&Cyan"});
    auto look_up = [&](QWidget* dialog) {
        EXPECT_EQ(dialog->windowTitle().toStdString(), "Display Chord");
        EXPECT_EQ(text_of(control(dialog, id_chord_prompt)), "Enter Chord.  Use '#' for sharp, and '-' for flat:");
        auto* diagram = control_as<QPlainTextEdit>(dialog, id_chord_diagram);
        ASSERT_NE(diagram, nullptr);
        EXPECT_TRUE(diagram->isReadOnly());
        // Qt reports -1 here for a font set in points, so this also proves that the size was given
        // in pixels.
        EXPECT_EQ(diagram->font().pixelSize(), 24);
        EXPECT_EQ(diagram->palette().color(QPalette::Base), QColor(0, 255, 255));
        QTest::keyClicks(control(dialog, id_chord_name), "am7");
        // A known chord opens no box, so this click can be made directly; the unknown H7 further
        // down needs click_later.
        QTest::mouseClick(control(dialog, id_chord_display), Qt::LeftButton);
        EXPECT_EQ(text_of(control(dialog, id_chord_name)), "");
        // rfind from position 0 can match only at the very start, so this tests how the text
        // begins. The name typed as am7 must come back as Am7.
        EXPECT_EQ(diagram->toPlainText().toStdString().rfind("Crd: Am7\n\n  123456\n", 0), 0u)
            << diagram->toPlainText().toStdString();
        // Every line of the diagram is in sight.
        QFontMetrics metrics(diagram->font());
        EXPECT_GE(diagram->viewport()->width(), metrics.horizontalAdvance(QStringLiteral("Crd: C#m7")));
        QTest::keyClicks(control(dialog, id_chord_name), "H7");
        click_later(dialog, id_chord_display);
    };
    auto close = [](QWidget* dialog) {
        // The unknown name must leave the earlier diagram standing.
        EXPECT_TRUE(text_of(control(dialog, id_chord_diagram)).find("Am7") != std::string::npos);
        click_later(dialog, id_chord_close);
    };
    run_answering({look_up, expect_box("Unknown CHORD name.", "Error", QMessageBox::Critical), close},
                  [&] { trigger({"&Chords", "&Display Chord"}); });
}

TEST_F(qt_dialogs_test, options_go_to_a_file_and_come_back_through_the_real_file_dialogs)
{
    tab_options.show_chords = 1;
    tab_options.transpose = 5;
    std::string path = folder + "/mine.cfg";
    QString title;
    QStringList filters;
    // choose_file also hands back the title and the filters it saw, which are compared below.
    run_answering({choose_file(path, &title, &filters)}, [&] { trigger({"&Options", "&Save Options"}); });
    EXPECT_EQ(title.toStdString(), "Save Midifile");
    // The lower and upper case patterns come from filter_text.
    EXPECT_EQ(filters, QStringList{QStringLiteral("CFG (*.cfg *.CFG)")});
    EXPECT_EQ(read_file(path).size(), 36u);

    // The record is reset, so the values checked after loading can only have come from the file.
    tab_options = tab_options_record{};
    run_answering({choose_file(path, &title)}, [&] { trigger({"&Options", "&Load Options"}); });
    EXPECT_EQ(title.toStdString(), "Load Midifile");
    EXPECT_EQ(tab_options.show_chords, 1);
    EXPECT_EQ(tab_options.transpose, 5);

    // Three bytes, where a saved file has 36: the load must be refused with a message and the
    // options loaded before must stay as they were.
    std::string bad = write_bytes("bad.cfg", bytes{'Z', 'A', 'R'});
    run_answering({choose_file(bad), expect_box("Not a valid options file.", "Error", QMessageBox::Critical)},
                  [&] { trigger({"&Options", "&Load Options"}); });
    EXPECT_EQ(tab_options.transpose, 5);
}

}  // namespace
