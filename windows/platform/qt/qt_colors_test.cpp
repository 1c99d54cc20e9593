// The dialogs in every colour pair the Colors menu offers, Invert among
// them: labels in the text colour straight on the dialog's background,
// push buttons and boxes legible whatever the pair, no words cut short.
// QUINTARO_SCREENSHOTS=folder keeps a picture of each panel there.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <cmath>
#include <cstdlib>

#include "windows/application.h"
#include "windows/platform/qt/qt_platform.h"
#include "windows/platform/qt/qt_test_support.h"

namespace {

// Relative luminance as WCAG defines it: each channel is made linear, then weighted by how bright
// the eye finds it. The weights add up to 1, so black gives 0 and white gives 1.
double luminance(const QColor& color)
{
    // Dark values lie on a straight line and the rest on a power curve: 10 scales to 0.0392 and is
    // divided by 12.92, 11 scales to 0.0431 and takes the power.
    auto channel = [](double value) {
        value /= 255.0;
        return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(color.red()) + 0.7152 * channel(color.green()) + 0.0722 * channel(color.blue());
}

// The contrast ratio of two colours, from 1 (the same) to 21 (black on white).
double contrast(const QColor& a, const QColor& b)
{
    double la = luminance(a), lb = luminance(b);
    // Taking the larger and the smaller makes the order of the arguments irrelevant. The 0.05
    // keeps the divisor above zero for black: white against black is 1.05 / 0.05 = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor qcolor(color_ref color) { return QColor(int(red_of(color)), int(green_of(color)), int(blue_of(color))); }

// The index of a name here ends up in the picture's name: panel-1-on-0 is white text on black.
const char* const color_names[5] = {"&Black", "&White", "&Cyan", "W&heat", "&Yellow"};

class qt_colors_test : public qt_tab_fixture {
protected:
    // Looks at every control of the dialog the action brings up.
    void check_dialog(const std::vector<QString>& command, const std::string& picture)
    {
        // The pair is read when the check starts, so a test must pick its colours from the menu
        // before it calls this.
        QColor text = qcolor(text_color), back = qcolor(back_color);
        std::string where = picture;
        auto look = [&](QWidget* dialog) {
            EXPECT_EQ(dialog->palette().color(QPalette::Window), back) << where;
            EXPECT_TRUE(dialog->autoFillBackground()) << where;
            // Direct children are the template's controls. Going deeper would also bring in the
            // inner widgets Qt builds, such as the viewport of a text view.
            for (QWidget* control : dialog->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
                check_control(control, text, back, where);
            if (const char* folder = std::getenv("QUINTARO_SCREENSHOTS"))
                dialog->grab().save(QString::fromStdString(std::string(folder) + "/" + picture + ".png"));
            auto* dialog_box = qobject_cast<QDialog*>(dialog);
            // The call may run after this lambda has returned, so it holds its own QPointer, which
            // turns null if the dialog goes first. done(1) ends the dialog without asking its
            // procedure; closing it would merely send wm_close.
            later([dialog_box = QPointer<QDialog>(dialog_box)] {
                if (dialog_box)
                    dialog_box->done(1);
            });
        };
        run_answering({look}, [&] { trigger(command); });
    }

    static void check_control(QWidget* control, const QColor& text, const QColor& back, const std::string& where)
    {
        const QPalette& palette = control->palette();
        std::string name = control->metaObject()->className();
        if (auto* button = qobject_cast<QAbstractButton*>(control))
            name += " " + button->text().toStdString();
        else if (auto* label = qobject_cast<QLabel*>(control))
            name += " " + label->text().toStdString();
        name = where + ": " + name;
        // Fusion draws a box's frame and a field's frame in the window colour, darker.
        QColor frame = palette.color(QPalette::Window).darker(140);
        // These have no ground of their own, so their words must be in the user's text colour
        // exactly. Contrast is not measured, because the user may choose the same colour for both.
        if (qobject_cast<QLabel*>(control) || qobject_cast<QCheckBox*>(control) || qobject_cast<QRadioButton*>(control)) {
            EXPECT_EQ(palette.color(QPalette::WindowText), text) << name;
            EXPECT_FALSE(control->autoFillBackground()) << name << ": a patch of its own";
            // This holds fitted() in qt_dialogs.cpp to its purpose: a control narrower than its
            // size hint loses words.
            EXPECT_GE(control->width(), control->sizeHint().width()) << name << ": cut short";
        }
        // Check boxes and radio buttons are looked at a second time here: their words use
        // WindowText, but the mark inside the box is drawn with Text on Base, which must differ
        // enough even when the user's pair does not.
        if (qobject_cast<QCheckBox*>(control) || qobject_cast<QRadioButton*>(control) ||
            qobject_cast<QLineEdit*>(control) || qobject_cast<QComboBox*>(control)) {
            // 4.5 is the WCAG AA minimum for normal text; the frame is no text and gets by with
            // 1.5.
            EXPECT_GE(contrast(palette.color(QPalette::Text), palette.color(QPalette::Base)), 4.5) << name;
            EXPECT_GE(contrast(frame, palette.color(QPalette::Base)), 1.5) << name << ": its frame";
        }
        if (qobject_cast<QPushButton*>(control)) {
            EXPECT_GE(contrast(palette.color(QPalette::ButtonText), palette.color(QPalette::Button)), 4.5) << name;
        }
        if (auto* view = qobject_cast<QPlainTextEdit*>(control)) {
            // A text view shows the user's pair, as the main view does.
            EXPECT_EQ(view->palette().color(QPalette::Text), text) << name;
            // Equality is all that is asked here too, so black on black passes for a text view.
            EXPECT_EQ(view->palette().color(QPalette::Base), back) << name;
        }
    }
};

TEST_F(qt_colors_test, after_invert_every_dialog_is_legible_and_its_labels_stand_on_its_background)
{
    trigger({"Co&lors", "&Invert"});
    // White on black is what the pictures' names promise, so the test stops here if Invert gave
    // something else.
    ASSERT_EQ(text_color, color_white);
    ASSERT_EQ(back_color, color_black);
    check_dialog({"&Options", "&Option Panel"}, "panel-inverted");
    check_dialog({"&Chords", "&Display Chord"}, "chord-inverted");
    check_dialog({"&Arrange", "&Tuning..."}, "tuning-inverted");
    check_dialog({"&Arrange", "C&apo..."}, "capo-inverted");
}

TEST_F(qt_colors_test, the_option_panel_is_legible_in_every_pair_the_colors_menu_offers)
{
    // Five by five gives 25 pairs, five of them with text and background alike, where boxes and
    // buttons must still be readable.
    for (int foreground = 0; foreground < 5; ++foreground) {
        for (int background = 0; background < 5; ++background) {
            trigger({"Co&lors", "&Foreground", color_names[foreground]});
            trigger({"Co&lors", "&Background", color_names[background]});
            check_dialog({"&Options", "&Option Panel"},
                         "panel-" + std::to_string(foreground) + "-on-" + std::to_string(background));
        }
    }
}

}  // namespace
