/*
 * Starts and ends the desktop program and holds the window, font, colour and cursor state that it
 * shares with other code. tab_main sets everything up through init_application, opens a file if
 * one is named, runs the message loop and then ends the temporary folder. The brush functions keep
 * one background brush per window as a window property, which answer_ctlcolor hands out together
 * with the current colours.
 */
#include "windows/application.h"

#include "core/out_stream.h"
#include "core/settings.h"
#include "driver/run.h"
#include "windows/fingering_menu.h"
#include "windows/loading.h"
#include "windows/resources.h"
#include "windows/temp_file.h"

window_handle main_window = window_handle::none;
window_handle edit_window = window_handle::none;
instance_handle app_instance = instance_handle::none;
font_handle font_small = font_handle::none;
font_handle font_medium = font_handle::none;
font_handle font_huge = font_handle::none;
color_ref text_color = color_black;
color_ref back_color = color_white;
cursor_handle wait_cursor = cursor_handle::none;
cursor_handle arrow_cursor = cursor_handle::none;

const color_ref menu_colors[5] = {color_black, color_white, color_cyan, color_wheat, color_yellow};

namespace {

constexpr uint32_t edit_style = ws_child | ws_visible | ws_border | ws_vscroll | ws_hscroll | es_multiline |
                                es_autovscroll | es_autohscroll;
// Child and visible give 0x50000000, the border and both scroll bars 0x00B00000, and the three
// edit styles 0xC4.
static_assert(edit_style == 0x50B000C4);

}  // namespace

// Returns 1 when all is ready and 0 when the class or a window cannot be made. The temporary
// folder is started before any of these can fail, so the caller must end it in both cases.
int16_t init_application(instance_handle instance, int show)
{
    midi_file_name.clear();
    // A folder of this process alone, held open, so that the track views
    // still find the file after a file dialog has changed the current
    // directory and no other tab, nor anything planted there, gets between.
    start_temp_folder();
    // The view never shows more than 50000 characters: a run whose text
    // passes a gigabyte stops with "Can't write MIDI output.".
    output_limit = tab_output_limit;

    window_class wc{};
    wc.class_name = "QUINTARO";
    wc.style = cs_hredraw | cs_vredraw;
    wc.procedure = &WNDPROC;
    wc.instance = instance;
    wc.icon = load_icon(instance, "TABICON");
    wc.cursor = load_cursor(instance_handle::none, idc_arrow);
    // Windows takes a system colour as a class background only with one added, which keeps colour
    // 0 apart from no brush.
    wc.background = color_window + 1;
    wc.menu = &tab_menu;
    if (!register_class(wc))
        return 0;

    text_color = color_black;
    back_color = color_white;
    wait_cursor = load_cursor(instance_handle::none, idc_wait);
    arrow_cursor = load_cursor(instance_handle::none, idc_arrow);

    main_window = create_window("QUINTARO", main_window_title, ws_overlappedwindow, 50, 100, 660, 480,
                                window_handle::none, 0, instance);
    if (main_window == window_handle::none)
        return 0;

    edit_window = create_window("EDIT", nullptr, edit_style, 0, 0, 659, 424, main_window, 0, instance);
    if (edit_window == window_handle::none)
        return 0;
    // A limit of 0 asks the edit control for the largest it allows, not for an empty text.
    send_message(edit_window, em_limittext, 0, 0);
    show_window(edit_window, sw_shownormal);

    // A negative height asks for the height of the characters, without the cell's internal
    // leading.
    font_small = create_font(-14, "courier");
    font_medium = create_font(-18, "courier");
    font_huge = create_font(-24, "courier");
    send_message(edit_window, wm_setfont, static_cast<wparam>(font_small), 1);
    start_arrange_menu();

    show_window(main_window, show);
    update_window(main_window);
    return 1;
}

int tab_main(instance_handle instance, int show, const char* file)
{
    if (init_application(instance, show) == 0) {
        end_temp_folder();
        return 0;
    }
    // `tab song.mid`: the file opens as Open Midifile would open it.
    if (file != nullptr && file[0] != 0)
        open_named_midi_file(file);
    // The exit code is held back so that the folder lasts as long as messages are handled.
    int code = run_message_loop();
    end_temp_folder();
    return code;
}

void set_background_brush(window_handle window, color_ref color)
{
    // The old brush must go first: once the property is overwritten, its handle would be lost.
    delete_background_brush(window);
    set_prop(window, "bkbrush", static_cast<uintptr_t>(create_solid_brush(color)));
}

// Does nothing when the window has no brush. The property is removed with the brush, so no stale
// handle stays behind and a second call does no harm.
void delete_background_brush(window_handle window)
{
    if (uintptr_t brush = get_prop(window, "bkbrush"); brush != 0) {
        delete_object(brush_handle{brush});
        remove_prop(window, "bkbrush");
    }
}

lresult answer_ctlcolor(window_handle window, wparam dc)
{
    set_text_color(dc_handle{dc}, text_color);
    set_bk_color(dc_handle{dc}, back_color);
    // The window keeps owning the brush, so the receiver must not delete it. The brush fills the
    // area around the text while back_color lies behind the characters, so both need the same
    // colour to look even.
    return static_cast<lresult>(get_prop(window, "bkbrush"));
}
