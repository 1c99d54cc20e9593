// tab.exe takes dialogs 100 and 112 from its resource script, the others
// from the model's templates: the script must say what the templates say.
// Each CONTROL line of a dialog is read against the template's control of
// the same place in the tab order: number, words, system class, place and
// size, and the styles the Windows layer gives that kind of control.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "windows/platform/win32/win32_control_styles.h"
#include "windows/resources.h"

namespace {

// One CONTROL line as read, with its style names already combined into a number.
struct script_control {
    std::string text, class_name;
    int id = 0, x = 0, y = 0, width = 0, height = 0;
    uint32_t style = 0;
};

// One dialog of the script. The font is kept as one string, the point size, a space and the face,
// and the controls stay in script order, which is their tab order.
struct script_dialog {
    int x = 0, y = 0, width = 0, height = 0;
    uint32_t style = 0;
    std::string caption, font;
    std::vector<script_control> controls;
};

// The style names the script uses, with the system's numbers.
uint32_t style_value(const std::string& expression)
{
    using namespace win32_style;
    static const std::map<std::string, uint32_t> names = {
        {"WS_CHILD", child}, {"WS_VISIBLE", visible}, {"WS_TABSTOP", tab_stop}, {"WS_GROUP", group},
        {"WS_BORDER", border}, {"WS_VSCROLL", vscroll}, {"WS_HSCROLL", hscroll}, {"SS_LEFT", ss_left},
        {"SS_CENTER", ss_center}, {"ES_LEFT", es_left}, {"ES_MULTILINE", win32_style::es_multiline},
        {"ES_AUTOVSCROLL", win32_style::es_autovscroll}, {"ES_AUTOHSCROLL", win32_style::es_autohscroll}, {"ES_READONLY", win32_style::es_readonly},
        {"BS_PUSHBUTTON", bs_pushbutton}, {"BS_AUTOCHECKBOX", bs_autocheckbox},
        {"BS_AUTORADIOBUTTON", bs_autoradiobutton}, {"CBS_DROPDOWNLIST", cbs_dropdownlist},
        {"DS_SETFONT", ds_setfont}, {"DS_MODALFRAME", ds_modalframe}, {"WS_POPUP", popup},
        {"WS_CAPTION", caption}, {"WS_SYSMENU", sysmenu}, {"WS_MINIMIZEBOX", minimize_box},
        {"WS_MAXIMIZEBOX", maximize_box}};
    // Each name adds its bits, so the order of the names in the script does not matter.
    uint32_t value = 0;
    std::stringstream words(expression);
    std::string word;
    while (std::getline(words, word, '|')) {
        // Splitting "WS_CHILD | WS_VISIBLE" at the bar leaves "WS_CHILD " and " WS_VISIBLE", so
        // the blanks at both ends must go before the lookup.
        word.erase(0, word.find_first_not_of(' '));
        word.erase(word.find_last_not_of(' ') + 1);
        auto it = names.find(word);
        // An unknown name fails the test but adds no bits, and reading goes on, so one run reports
        // all such names.
        EXPECT_NE(it, names.end()) << "unknown style " << word;
        if (it != names.end())
            value |= it->second;
    }
    return value;
}

// Reads line by line and gives the dialogs by number. A header line opens a dialog, and the lines
// after it fill that one until END. Lines that fit no pattern are passed over, so a CONTROL line
// written in another form shows up later as a wrong count of controls. A file that cannot be
// opened fails the test and gives an empty map.
std::map<int, script_dialog> read_script(const std::string& path)
{
    std::ifstream file(path);
    EXPECT_TRUE(file) << path;
    const std::regex header(R"(^(\d+) DIALOG (\d+), (\d+), (\d+), (\d+)\s*$)");
    const std::regex style(R"(^STYLE (.*)$)");
    // The patterns with quoted text need the rx delimiter: they contain a parenthesis followed by
    // a quote, which would end a plain raw string early.
    const std::regex caption(R"rx(^CAPTION "(.*)"\s*$)rx");
    const std::regex font(R"rx(^FONT (\d+), "(.*)"\s*$)rx");
    // The groups are text, number, class, styles, x, y, width and height. Places and sizes are
    // plain digits, so a negative one would not match.
    const std::regex control(R"rx(^\s*CONTROL "(.*)", (\d+), "(\w+)", ([A-Z_ |]+), (\d+), (\d+), (\d+), (\d+)\s*$)rx");
    std::map<int, script_dialog> dialogs;
    script_dialog* current = nullptr;
    std::string line;
    std::smatch m;
    while (std::getline(file, line)) {
        if (std::regex_match(line, m, header)) {
            // A map's elements do not move when others are added, so the pointer stays good while
            // the dialog is filled.
            current = &dialogs[std::stoi(m[1])];
            *current = {std::stoi(m[2]), std::stoi(m[3]), std::stoi(m[4]), std::stoi(m[5]), 0, "", "", {}};
        } else if (current != nullptr && std::regex_match(line, m, style)) {
            current->style = style_value(m[1]);
        } else if (current != nullptr && std::regex_match(line, m, caption)) {
            current->caption = m[1];
        } else if (current != nullptr && std::regex_match(line, m, font)) {
            current->font = m[1].str() + " " + m[2].str();
        } else if (current != nullptr && std::regex_match(line, m, control)) {
            // The class is the third group and the number the second, so they change places here
            // to follow the struct's order.
            current->controls.push_back({m[1], m[3], std::stoi(m[2]), std::stoi(m[5]), std::stoi(m[6]),
                                         std::stoi(m[7]), std::stoi(m[8]), style_value(m[4])});
        } else if (line == "END") {
            // With no dialog open, style, caption, font and control lines are ignored until the
            // next header.
            current = nullptr;
        }
    }
    return dialogs;
}

class resource_script : public testing::TestWithParam<const dialog_template*> {};

TEST_P(resource_script, dialog_has_the_templates_controls_in_tab_order)
{
    const dialog_template& dialog = *GetParam();
    std::map<int, script_dialog> script =
        read_script(std::string(QUINTARO_SOURCE_DIR) + "/windows/platform/win32/tab.rc");
    // This must stop the test, because the indexing below would otherwise add an empty dialog and
    // compare against that.
    ASSERT_EQ(script.count(dialog.id), 1u) << "dialog " << dialog.id << " is not in tab.rc";
    const script_dialog& found = script[dialog.id];
    EXPECT_EQ(found.caption, dialog.caption);
    EXPECT_EQ(found.font, std::to_string(dialog.font_points) + " " + dialog.font_face);
    // Comparing the four numbers as one vector shows them together on failure. The extra
    // parentheses keep the macro from splitting its arguments at the commas inside the braces.
    EXPECT_EQ((std::vector<int>{found.x, found.y, found.width, found.height}),
              (std::vector<int>{dialog.x, dialog.y, dialog.width, dialog.height}));
    EXPECT_EQ(found.style, win32_style::dialog_style(dialog));
    // The loop indexes both lists by the template's count, so unequal sizes must end the test
    // here.
    ASSERT_EQ(found.controls.size(), dialog.controls.size());
    for (size_t i = 0; i < dialog.controls.size(); ++i) {
        const control_template& item = dialog.controls[i];
        // Controls are paired by place and not by number, so two swapped lines fail even when each
        // is right in itself.
        const script_control& line = found.controls[i];
        SCOPED_TRACE("control " + std::to_string(item.id) + " at place " + std::to_string(i));
        EXPECT_EQ(line.id, item.id);
        EXPECT_EQ(line.text, item.text);
        EXPECT_EQ(line.class_name, win32_style::class_name(win32_style::class_of(item.kind)));
        // The height comes from template_height and not straight from the template's field, so the
        // script must hold the height the Windows layer works out.
        EXPECT_EQ((std::vector<int>{line.x, line.y, line.width, line.height}),
                  (std::vector<int>{item.x, item.y, item.width, win32_style::template_height(item)}));
        EXPECT_EQ(line.style, win32_style::style_of(item)) << std::hex << line.style << " against "
                                                             << win32_style::style_of(item);
    }
}

INSTANTIATE_TEST_SUITE_P(dialogs, resource_script, testing::Values(&chord_dialog, &option_panel_dialog),
                         [](const testing::TestParamInfo<const dialog_template*>& info) {
                             // GoogleTest allows just letters, digits and underscores in these
                             // names; number 100 gives dialog_100.
                             return "dialog_" + std::to_string(info.param->id);
                         });

}  // namespace
