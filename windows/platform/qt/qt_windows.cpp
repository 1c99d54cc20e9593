// Windows, the text view, messages and the loop, properties, brushes,
// fonts, cursors and icons on Qt; the menus are in qt_menus.cpp.
#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QResizeEvent>
#include <QTextCursor>
#include <QStringDecoder>
#include <QTextDocument>
#include <QEventLoop>
#include <QKeyEvent>
#include <QFontMetrics>
#include <QScrollBar>
#include <QStyle>
#include <cstring>
#include <optional>
#include <thread>

#include "windows/platform/platform_rules.h"
#include "windows/platform/qt/qt_platform.h"
#include "windows/platform/qt/qt_registry.h"

namespace {

// One counter numbers windows, fonts, brushes and drawing contexts alike, through new_qt_handle.
// It only rises, so a handle kept after its window was destroyed finds nothing instead of a newer
// window.
uintptr_t next_handle = 100;
std::map<std::string, window_class> classes;
std::map<uintptr_t, color_ref> brushes;
std::map<uintptr_t, QFont> fonts;
bool wait_cursor_showing = false;
// While busy work runs, a Close waits: the work holds what the window
// procedure would free.
bool busy_work_running = false;
// Set only while run_message_loop is inside exec; the loop object lives on that function's stack,
// so the pointer must be cleared as soon as exec returns.
QEventLoop* main_loop = nullptr;
// Holds the exit code of a quit that was delivered while main_loop was still null, for instance by
// the loop of a modal window that ran before the main loop. run_message_loop then returns it
// without starting.
std::optional<int> pending_quit;
cursor_handle current_cursor{idc_arrow};

// The way back from a widget to its handle: register_qt_window stores the number on the widget
// under this name and handle_of reads it.
const char handle_property[] = "quintaro_handle";

// The main window: its Close goes to the window procedure as wm_close,
// and the procedure decides (through def_window_proc) to destroy it.
class frame_window : public QMainWindow {
public:
    // Stays none until create_frame_window has registered the frame, because the number is only
    // known then.
    window_handle handle = window_handle::none;

protected:
    void closeEvent(QCloseEvent* event) override
    {
        // Refusing the event keeps Qt from hiding the frame by itself. It goes away only if the
        // window procedure lets wm_close through to destroy_window.
        event->ignore();
        if (!busy_work_running)
            send_message(handle, wm_close, 0, 0);
    }
    bool event(QEvent* event) override
    {
        // Qt handles the activation first, then the procedure hears of it and can pass the focus
        // on to a control with set_focus. The first parameter is 0, so no previous window is
        // named.
        bool result = QMainWindow::event(event);
        if (event->type() == QEvent::WindowActivate)
            send_message(handle, wm_setfocus, 0, 0);
        return result;
    }
};

// The client area: tells the window procedure its size.
class client_area : public QWidget {
public:
    window_handle owner = window_handle::none;
    using QWidget::QWidget;

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        // The size is that of the client area, so the menu bar and the window's border are already
        // taken off when the procedure lays out its controls.
        send_message(owner, wm_size, 0, make_size_lparam(event->size().width(), event->size().height()));
    }
};

QColor to_qcolor(color_ref color) { return QColor(int(red_of(color)), int(green_of(color)), int(blue_of(color))); }

QIcon tab_icon()
{
    // Six strings and a fret number: the icon TABICON.
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::white);
    QPainter painter(&pixmap);
    painter.setPen(QPen(Qt::black, 1));
    // The strings lie 5 pixels apart: s = 0 gives y = 4 and s = 5 gives y = 29, which still fits
    // the 32 pixels of the icon.
    for (int s = 0; s < 6; ++s)
        painter.drawLine(2, 4 + s * 5, 29, 4 + s * 5);
    painter.setPen(QPen(QColor(0xB0, 0x30, 0x20), 3));
    painter.drawLine(16, 2, 16, 30);
    return QIcon(pixmap);
}

void destroy_children(window_handle window)
{
    // The handles are collected before anything is destroyed, since destroy_window erases entries
    // of the very map this loop walks. Each destroy_window call comes back here for the children
    // of that child, so the whole tree goes, and a child that has gone meanwhile just yields
    // false.
    std::vector<window_handle> children;
    for (auto& [handle, child] : qt_windows())
        if (child.parent == window)
            children.push_back(window_handle{handle});
    for (window_handle child : children)
        destroy_window(child);
}

}  // namespace

// ---- the registry --------------------------------------------------------

uintptr_t new_qt_handle() { return next_handle++; }

// The map is built on first use, so it does not depend on the order in which files set up their
// globals. Being a std::map, it keeps a pointer to one record valid while other windows are added
// or erased; only erasing that record itself ends it.
std::map<uintptr_t, qt_window>& qt_windows()
{
    static std::map<uintptr_t, qt_window> windows;
    return windows;
}

std::map<uintptr_t, qt_dc>& qt_dcs()
{
    static std::map<uintptr_t, qt_dc> dcs;
    return dcs;
}

// A record whose widget pointer has become null counts as no window, although its entry may still
// be in the map. The pointer returned must be looked up again after any call that can run a window
// procedure, since that may destroy the window.
qt_window* find_qt_window(window_handle window)
{
    auto it = qt_windows().find(static_cast<uintptr_t>(window));
    if (it == qt_windows().end() || it->second.widget.isNull())
        return nullptr;
    return &it->second;
}

qt_dc* find_qt_dc(dc_handle dc)
{
    auto it = qt_dcs().find(static_cast<uintptr_t>(dc));
    return it == qt_dcs().end() ? nullptr : &it->second;
}

// The caller fills in the record except for its widget, which is set here. The handle goes both
// into the map and onto the widget, so that widget_of and handle_of agree.
window_handle register_qt_window(QWidget* widget, qt_window record)
{
    uintptr_t handle = new_qt_handle();
    record.widget = widget;
    widget->setProperty(handle_property, QVariant::fromValue(static_cast<qulonglong>(handle)));
    qt_windows()[handle] = std::move(record);
    return window_handle{handle};
}

// Drops the record only. The widget lives on, and destroy_window hides and deletes it afterwards.
void forget_qt_window(window_handle window) { qt_windows().erase(static_cast<uintptr_t>(window)); }

QWidget* widget_of(window_handle window)
{
    qt_window* record = find_qt_window(window);
    return record == nullptr ? nullptr : record->widget.data();
}

// Climbs to the nearest ancestor that carries a handle. The inner viewport of a text view has none
// of its own, for example, so it yields the handle of the view. A null widget, or a chain without
// a handle, yields none.
window_handle handle_of(const QWidget* widget)
{
    for (; widget != nullptr; widget = widget->parentWidget()) {
        QVariant value = widget->property(handle_property);
        if (value.isValid())
            return window_handle{static_cast<uintptr_t>(value.toULongLong())};
    }
    return window_handle::none;
}

QString latin1(const char* text) { return QString::fromLatin1(text != nullptr ? text : ""); }

// Takes the name as UTF-8 if all of it is valid, otherwise all of it as Latin-1. The bytes C3 A9
// give one é; a single E9 is not valid UTF-8 and gives é by the second way.
QString file_name_text(const char* text)
{
    QByteArray bytes(text != nullptr ? text : "");
    // Stateless makes a sequence cut off at the end of the name an error, instead of being kept
    // for a next call that does not come.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The conversion happens while this QString is being made, so hasError has an answer only
    // after this line.
    QString decoded = decoder.decode(bytes);
    return decoder.hasError() ? QString::fromLatin1(bytes) : decoded;
}

namespace {

// A CR or LF on its own (a text event of the file may hold one) would
// become a line end of the view, and come back as CR LF: each stands for
// itself by a character of the private use area instead.
constexpr char16_t lone_cr = 0xE00D;
constexpr char16_t lone_lf = 0xE00A;

// The raw text of a document ends its paragraphs with U+2029, and U+2028 is a line break within a
// paragraph; both go back to the program as CR LF.
bool is_line_break(char16_t c) { return c == u'\n' || c == 0x2028 || c == 0x2029; }

}  // namespace

// Turns the program's bytes into the view's text: "a", CR, LF, "b", CR, "c" becomes a, a line end,
// b, U+E00D, c. Other bytes keep their number as the code point, which is Latin-1. Null gives an
// empty text.
QString view_text_to_qt(const char* text)
{
    QString converted;
    if (text == nullptr)
        return converted;
    for (const char* p = text; *p != 0; ++p) {
        unsigned char c = static_cast<unsigned char>(*p);
        // Looking one byte ahead stays inside the string, because a CR as the last character is
        // followed by the terminating zero.
        if (c == '\r' && p[1] == '\n') {
            converted += QLatin1Char('\n');
            ++p;
        } else if (c == '\r') {
            converted += QChar(lone_cr);
        } else if (c == '\n') {
            converted += QChar(lone_lf);
        } else {
            converted += QChar(c);
        }
    }
    return converted;
}

// The reverse of view_text_to_qt. A character from 0x100 up has no byte: "é€" becomes E9 and '?',
// and the count in unheld is 1. The caller may pass null for unheld if it needs the bytes alone.
std::string view_text_from_qt(const QString& text, size_t* unheld)
{
    std::string bytes;
    bytes.reserve(static_cast<size_t>(text.size()));
    size_t lost = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        char16_t c = text[i].unicode();
        if (is_line_break(c))
            bytes += "\r\n";
        else if (c == lone_cr)
            bytes += '\r';
        else if (c == lone_lf)
            bytes += '\n';
        else if (c < 0x100)
            bytes += static_cast<char>(c);
        else {
            // One '?' for each character, a pair of surrogates being one.
            if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate())
                ++i;
            bytes += '?';
            ++lost;
        }
    }
    if (unheld != nullptr)
        *unheld = lost;
    return bytes;
}

QString raw_view_text(const QPlainTextEdit& view)
{
    // Not toPlainText, which makes a no-break space a space.
    return view.document()->toRawText();
}

// Modal windows need a top-level parent, so a control as owner gives the window it sits in. An
// owner that is not found gives null, which means no parent.
QWidget* parent_widget_for(window_handle owner)
{
    QWidget* widget = widget_of(owner);
    return widget == nullptr ? nullptr : widget->window();
}

// An unknown font handle, such as none, falls back to the application's font, so wm_setfont has
// something to set in any case.
QFont font_for(font_handle font)
{
    auto it = fonts.find(static_cast<uintptr_t>(font));
    return it == fonts.end() ? QApplication::font() : it->second;
}

namespace {

// Where a control is drawn in the colours that its owner answers to
// wm_ctlcolor, and where the window system's own colours keep it legible
// whatever pair the Colors menu made (white on white among them).
enum class color_use {
    text_on_owner,  // labels, and the words of check boxes and radio buttons
    user_colors,    // text views: the main view, the chord diagram
    system_colors,  // push buttons and fields: the style's own
};

color_use use_of(const qt_window& record)
{
    switch (record.kind) {
    case control_kind::static_text:
    case control_kind::centered_text:
    case control_kind::check_box:
    case control_kind::radio_button:
        return color_use::text_on_owner;
    case control_kind::multiline_edit:
        return color_use::user_colors;
    case control_kind::edit:
    case control_kind::push_button:
    case control_kind::drop_down_list:
        return color_use::system_colors;
    }
    return color_use::system_colors;
}

}  // namespace

// Asks for the colours as the window system would: it sends wm_ctlcolor with a short-lived drawing
// context, lets the handler call set_text_color and set_bk_color on it, and turns the outcome into
// a Qt palette. Main windows are left out, being neither control nor dialog.
void apply_window_colors(window_handle window)
{
    qt_window* record = find_qt_window(window);
    if (record == nullptr || (!record->is_control && record->dialog_proc == nullptr))
        return;
    // A dialog answers for its own background; a control is coloured by its parent.
    window_handle owner = record->dialog_proc != nullptr ? window : record->parent;
    uintptr_t dc = new_qt_handle();
    qt_dcs()[dc] = qt_dc{};
    lresult brush = send_message(owner, wm_ctlcolor, dc, static_cast<lparam>(window));
    // The colours are copied out before the context is erased, so it exists only for the length of
    // the message.
    qt_dc used = qt_dcs()[dc];
    qt_dcs().erase(dc);
    // The handler may have destroyed the window, so the earlier pointer must not be used any more.
    record = find_qt_window(window);
    if (record == nullptr)
        return;
    // The brush returned decides the fill, even when it differs from the background colour set on
    // the context. An answer of 0, as from a procedure that leaves the message alone, matches no
    // brush, since handles start at 100; the context's background is used then.
    auto it = brushes.find(static_cast<uintptr_t>(brush));
    QColor fill = to_qcolor(it != brushes.end() ? it->second : used.background);
    QColor text = to_qcolor(used.text);
    QWidget* widget = record->widget;
    // Every control starts from the style's palette, so that nothing of an
    // earlier pair stays behind.
    QPalette palette = QApplication::palette(widget);
    color_use use = record->is_control ? use_of(*record) : color_use::user_colors;
    bool fills = true;
    // The Disabled group is left out, so that a disabled control keeps the grey of the style and
    // still looks disabled.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        if (!record->is_control) {
            // A dialog: its background, which the labels stand on.
            palette.setColor(group, QPalette::Window, fill);
            palette.setColor(group, QPalette::WindowText, text);
        } else if (use == color_use::text_on_owner) {
            // The words in the text colour straight on the dialog, no patch
            // of their own; a box keeps the style's colours for its mark.
            palette.setColor(group, QPalette::WindowText, text);
            fills = false;
        } else if (use == color_use::user_colors) {
            palette.setColor(group, QPalette::Text, text);
            palette.setColor(group, QPalette::Base, fill);
        } else {
            fills = false;
        }
    }
    widget->setPalette(palette);
    widget->setAutoFillBackground(fills);
    widget->update();
}

// Goes one level down: the window itself, then its direct children.
void apply_colors_deep(window_handle window)
{
    apply_window_colors(window);
    // Collected first, because each wm_ctlcolor runs the owner's handler, which may add or remove
    // windows while the map would still be walked.
    std::vector<window_handle> children;
    for (auto& [handle, child] : qt_windows())
        if (child.parent == window)
            children.push_back(window_handle{handle});
    for (window_handle child : children)
        apply_window_colors(child);
}

namespace {

lresult list_message(QComboBox& list, uint32_t message, wparam w, lparam l)
{
    // The index is unsigned, so a caller's -1 arrives as a huge number and is refused by the same
    // test as an index past the end.
    auto entry = [&list](wparam index) -> std::optional<QByteArray> {
        if (index >= static_cast<wparam>(list.count()))
            return std::nullopt;
        return list.itemText(static_cast<int>(index)).toLatin1();
    };
    switch (message) {
    case cb_addstring:
        list.addItem(latin1(reinterpret_cast<const char*>(l)));
        // The entry was added at the end, so its index is the count less one: 0 for the first.
        return list.count() - 1;
    case cb_getcount:
        return list.count();
    case cb_getcursel:
        return list.currentIndex() >= 0 ? list.currentIndex() : cb_err;
    case cb_getlbtextlen: {
        std::optional<QByteArray> text = entry(w);
        return text ? static_cast<lresult>(text->size()) : cb_err;
    }
    case cb_getlbtext: {
        std::optional<QByteArray> text = entry(w);
        if (!text || l == 0)
            return cb_err;
        // Copies the terminating zero too and knows no buffer size. The caller must have room for
        // the cb_getlbtextlen answer plus one: 7 bytes for an entry of 6 characters.
        std::memcpy(reinterpret_cast<char*>(l), text->constData(), static_cast<size_t>(text->size()) + 1);
        return static_cast<lresult>(text->size());
    }
    case cb_resetcontent:
        list.clear();
        return 0;
    case cb_setcursel:
        // An index without an entry, -1 among them, clears the selection; cb_err is then the
        // answer to a deselection as well.
        if (!entry(w)) {
            list.setCurrentIndex(-1);
            return cb_err;
        }
        list.setCurrentIndex(static_cast<int>(w));
        return static_cast<lresult>(w);
    case wm_gettext:
    case wm_gettextlength: {
        QByteArray text = list.currentText().toLatin1();
        if (message == wm_gettextlength)
            return static_cast<lresult>(text.size());
        // Without this test, a size of 0 would wrap around in the subtraction below and lift the
        // limit on the copy.
        if (w == 0 || l == 0)
            return 0;
        size_t count = std::min(static_cast<size_t>(text.size()), static_cast<size_t>(w) - 1);
        std::memcpy(reinterpret_cast<char*>(l), text.constData(), count);
        reinterpret_cast<char*>(l)[count] = 0;
        return static_cast<lresult>(count);
    }
    default:
        return 0;
    }
}

// em_setsel on a text view. Positions count CR LF as two characters; the
// view keeps one.
void select_in_view(QPlainTextEdit& view, wparam w, lparam l)
{
    // The selection is clamped against the text as the program sees it, with CR LF as two
    // characters, because the offsets were counted in that text.
    std::string text = view_text_from_qt(raw_view_text(view));
    text_selection selection = clamp_selection(w, l, text.size());
    // Takes off one for each CR LF that lies wholly before the offset. In "ab", CR, LF, "cd" the c
    // has offset 4; one pair precedes it, so its position in the view is 3. An offset between CR
    // and LF also gives 3, just after the break.
    auto to_view = [&text](size_t offset) {
        size_t crs = 0;
        for (size_t i = 0; i + 1 < offset && i + 1 < text.size(); ++i)
            if (text[i] == '\r' && text[i + 1] == '\n')
                ++crs;
        return static_cast<int>(offset - crs);
    };
    // textCursor hands out a copy: the first setPosition places the anchor, the second drags the
    // end along, and the view changes only once setTextCursor gives the copy back.
    QTextCursor cursor = view.textCursor();
    cursor.setPosition(to_view(selection.start));
    cursor.setPosition(to_view(selection.end), QTextCursor::KeepAnchor);
    view.setTextCursor(cursor);
}

}  // namespace

lresult qt_control_message(qt_window& control, uint32_t message, wparam w, lparam l)
{
    QWidget* widget = control.widget;
    // A drop-down list has its own set of messages. Only wm_setfont goes on to the switch below,
    // since setting a font is the same for each kind of widget.
    if (auto* list = qobject_cast<QComboBox*>(widget); list != nullptr && message != wm_setfont)
        return list_message(*list, message, w, l);
    auto* view = qobject_cast<QPlainTextEdit*>(widget);
    auto* field = qobject_cast<QLineEdit*>(widget);
    auto* button = qobject_cast<QAbstractButton*>(widget);
    switch (message) {
    case wm_setfont:
        widget->setFont(font_for(font_handle{w}));
        return 0;
    case em_limittext:
        return 0;
    case em_setsel:
        if (view != nullptr) {
            select_in_view(*view, w, l);
        } else if (field != nullptr) {
            // QLineEdit wants a start and a length, so a selection from 2 to 5 is passed on as 2
            // and 3.
            text_selection selection = clamp_selection(w, l, static_cast<size_t>(field->text().size()));
            field->setSelection(int(selection.start), int(selection.end - selection.start));
        }
        return 0;
    case em_emptyundobuffer:
        if (view != nullptr)
            view->document()->clearUndoRedoStacks();
        return 0;
    case wm_undo:
        if (view != nullptr)
            view->undo();
        else if (field != nullptr)
            field->undo();
        return 1;
    case wm_copy:
        if (view != nullptr)
            view->copy();
        else if (field != nullptr)
            field->copy();
        return 0;
    case wm_cut:
        if (view != nullptr)
            view->cut();
        else if (field != nullptr)
            field->cut();
        return 0;
    case wm_paste:
        if (view != nullptr)
            view->paste();
        else if (field != nullptr)
            field->paste();
        return 0;
    case wm_gettext:
    case wm_gettextlength: {
        // A text view's text is converted before it is measured, so wm_gettextlength and
        // wm_gettext agree: two lines "a" and "b" count 4, not the 3 characters the view holds.
        std::string text;
        if (view != nullptr)
            text = view_text_from_qt(raw_view_text(*view));
        else if (field != nullptr)
            text = field->text().toLatin1().toStdString();
        else if (button != nullptr)
            text = button->text().toLatin1().toStdString();
        if (message == wm_gettextlength)
            return static_cast<lresult>(text.size());
        if (w == 0 || l == 0)
            return 0;
        // The size in w includes the terminating zero: with w = 5, a text of 10 characters gives 4
        // of them and the zero, and the answer is 4.
        size_t count = std::min(text.size(), static_cast<size_t>(w) - 1);
        std::memcpy(reinterpret_cast<char*>(l), text.data(), count);
        reinterpret_cast<char*>(l)[count] = 0;
        return static_cast<lresult>(count);
    }
    case bm_getcheck:
        return button != nullptr && button->isChecked() ? 1 : 0;
    case bm_setcheck:
        if (button != nullptr)
            button->setChecked(w != 0);
        return 0;
    default:
        return 0;
    }
}

// ---- platform.h ------------------------------------------------------------

void start_qt_platform(int& argc, char** argv)
{
    // A test program makes its own QApplication before any window, and Qt allows just one. argc is
    // taken by reference because QApplication keeps that reference, so the caller's variable must
    // live as long as the application.
    if (QApplication::instance() == nullptr) {
        auto* application = new QApplication(argc, argv);
        application->setApplicationName("QUINTARO");
    }
    // The program ends when its window procedure posts the quit.
    QApplication::setQuitOnLastWindowClosed(false);
}

bool register_class(const window_class& wc)
{
    if (wc.class_name == nullptr || wc.procedure == nullptr)
        return false;
    // The class is copied under its name, and registering the name again replaces it. Windows that
    // already exist keep the procedure stored in their own record.
    classes[wc.class_name] = wc;
    return true;
}

namespace {

// An EDIT control: a text view when multiline, else a one-line field.
window_handle create_edit_control(const char* title, uint32_t style, int x, int y, int width, int height,
                                  window_handle parent, int child_id)
{
    qt_window* owner = find_qt_window(parent);
    // Controls of a main window go into its client area, so that x and y count from below the menu
    // bar; a dialog has no separate client and holds them itself. The record still names the
    // window as parent, because that is where messages go.
    QWidget* holder = owner == nullptr ? nullptr : (owner->client ? owner->client.data() : owner->widget.data());
    qt_window record;
    record.class_name = "EDIT";
    record.parent = parent;
    record.id = child_id;
    record.is_control = true;
    QWidget* widget = nullptr;
    if ((style & es_multiline) != 0) {
        auto* view = new QPlainTextEdit(holder);
        view->setLineWrapMode((style & es_autohscroll) != 0 ? QPlainTextEdit::NoWrap : QPlainTextEdit::WidgetWidth);
        view->setReadOnly((style & es_readonly) != 0);
        view->setVerticalScrollBarPolicy((style & ws_vscroll) != 0 ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
        view->setHorizontalScrollBarPolicy((style & ws_hscroll) != 0 ? Qt::ScrollBarAsNeeded
                                                                     : Qt::ScrollBarAlwaysOff);
        view->setFrameShape((style & ws_border) != 0 ? QFrame::StyledPanel : QFrame::NoFrame);
        view->setPlainText(latin1(title));
        record.kind = control_kind::multiline_edit;
        widget = view;
    } else {
        auto* field = new QLineEdit(latin1(title), holder);
        field->setReadOnly((style & es_readonly) != 0);
        record.kind = control_kind::edit;
        widget = field;
    }
    widget->setGeometry(x, y, width, height);
    widget->setVisible((style & ws_visible) != 0);
    return register_qt_window(widget, std::move(record));
}

// A top-level window of a registered class: its frame, client area and
// menu bar, then wm_create, whose -1 undoes it all.
window_handle create_frame_window(const window_class& wc, const char* class_name, const char* title, int x, int y,
                                  int width, int height, window_handle parent, instance_handle instance)
{
    auto* frame = new frame_window;
    frame->setWindowTitle(latin1(title));
    if (wc.icon != icon_handle::none)
        frame->setWindowIcon(tab_icon());
    auto* client = new client_area(frame);
    frame->setCentralWidget(client);
    qt_window record;
    record.class_name = class_name;
    record.procedure = wc.procedure;
    record.parent = parent;
    record.client = client;
    // The frame is registered before the menu bar is built and before wm_create, since both work
    // with its handle.
    window_handle handle = register_qt_window(frame, std::move(record));
    frame->handle = handle;
    client->owner = handle;
    if (wc.menu != nullptr) {
        menu_handle menu = menu_handle::none;
        frame->setMenuBar(build_menu_bar(*wc.menu, handle, frame, menu));
        // The local record was moved into the map, so the menu has to be stored through a fresh
        // lookup.
        find_qt_window(handle)->menu = menu;
    }
    frame->move(x, y);
    frame->resize(width, height);
    // Lives on this stack frame: the procedure may read it during wm_create but must copy whatever
    // it wants to keep.
    create_struct creation{instance, parent, title};
    // The frame is still hidden here; show_window makes it visible. A procedure that answers -1
    // still gets wm_destroy from destroy_window, so its clean-up must cope with a creation that
    // stopped halfway.
    if (send_message(handle, wm_create, 0, reinterpret_cast<lparam>(&creation)) == -1) {
        destroy_window(handle);
        return window_handle::none;
    }
    return handle;
}

}  // namespace

window_handle create_window(const char* class_name, const char* title, uint32_t style, int x, int y, int width,
                            int height, window_handle parent, int child_id, instance_handle instance)
{
    if (class_name == nullptr)
        return window_handle::none;
    // The built-in EDIT is recognised in any mix of capitals and before the registered classes,
    // whose names must match exactly.
    if (QString::fromLatin1(class_name).compare(QLatin1String("EDIT"), Qt::CaseInsensitive) == 0)
        return create_edit_control(title, style, x, y, width, height, parent, child_id);
    auto it = classes.find(class_name);
    if (it == classes.end())
        return window_handle::none;
    return create_frame_window(it->second, class_name, title, x, y, width, height, parent, instance);
}

// Tells the window first, then destroys its children, then removes the record, so that a
// wm_destroy handler can still read the controls and properties. Controls have no procedure and
// get no message.
bool destroy_window(window_handle window)
{
    qt_window* record = find_qt_window(window);
    if (record == nullptr)
        return false;
    if (record->procedure != nullptr)
        record->procedure(window, wm_destroy, 0, 0);
    else if (record->dialog_proc != nullptr)
        record->dialog_proc(window, wm_destroy, 0, 0);
    destroy_children(window);
    // The handlers just run may have removed this window already, in which case the work is done.
    record = find_qt_window(window);
    if (record == nullptr)
        return true;
    QWidget* widget = record->widget;
    // The record goes before the widget, so that events the widget still receives, from hide for
    // example, find no window and reach no procedure.
    forget_qt_window(window);
    if (widget != nullptr) {
        widget->hide();
        // Deletion waits for the event loop, because this often runs inside an event handler of
        // the same widget, as when closeEvent leads here.
        widget->deleteLater();
    }
    return true;
}

bool show_window(window_handle window, int show)
{
    QWidget* widget = widget_of(window);
    if (widget == nullptr)
        return false;
    bool was_visible = widget->isVisible();
    widget->setVisible(show != 0);
    apply_colors_deep(window);
    return was_visible;
}

bool update_window(window_handle window)
{
    QWidget* widget = widget_of(window);
    if (widget == nullptr)
        return false;
    apply_colors_deep(window);
    widget->update();
    return true;
}

bool move_window(window_handle window, int x, int y, int width, int height, bool repaint)
{
    QWidget* widget = widget_of(window);
    if (widget == nullptr)
        return false;
    // A top-level window is placed by its outer corner but sized without its border, which is what
    // move and resize do; a child is placed within its parent.
    if (widget->isWindow()) {
        widget->move(x, y);
        widget->resize(width, height);
    } else {
        widget->setGeometry(x, y, width, height);
    }
    if (repaint)
        widget->update();
    return true;
}

window_handle set_focus(window_handle window)
{
    // Must be read before the focus moves, since it is both the answer and the window named in
    // wm_setfocus.
    window_handle previous = get_focus();
    qt_window* record = find_qt_window(window);
    if (record == nullptr)
        return previous;
    // A window with a procedure does not take the keyboard itself: the procedure is told and can
    // hand the focus to one of its controls by calling set_focus again.
    if (record->procedure != nullptr)
        send_message(window, wm_setfocus, static_cast<wparam>(previous), 0);
    else
        record->widget->setFocus(Qt::OtherFocusReason);
    return previous;
}

window_handle get_focus() { return handle_of(QApplication::focusWidget()); }

bool invalidate_rect(window_handle window, bool)
{
    QWidget* widget = widget_of(window);
    if (widget == nullptr)
        return false;
    // The colours are asked for again at each call, so after a change of colours it is enough to
    // invalidate the window for its direct controls to follow.
    apply_colors_deep(window);
    widget->update();
    return true;
}

// Delivers at once, on the caller's stack: to the dialog procedure if there is one, else to the
// window procedure, else to the control's own handling. A window that is gone answers 0.
lresult send_message(window_handle window, uint32_t message, wparam w, lparam l)
{
    qt_window* record = find_qt_window(window);
    if (record == nullptr)
        return 0;
    if (record->dialog_proc != nullptr) {
        lresult handled = record->dialog_proc(window, message, w, l);
        // A dialog procedure answers 0 for what it did not handle. An unhandled close becomes the
        // command idcancel, so closing the dialog takes the same path as its Cancel. The record is
        // not touched after the call, as the window may be gone.
        if (handled == 0 && message == wm_close)
            return send_message(window, wm_command, idcancel, 0);
        return handled;
    }
    if (record->procedure != nullptr)
        return record->procedure(window, message, w, l);
    return qt_control_message(*record, message, w, l);
}

bool post_message(window_handle window, uint32_t message, wparam w, lparam l)
{
    if (find_qt_window(window) == nullptr)
        return false;
    // Runs when an event loop next gets to it, which may be that of a modal window. The handle is
    // looked up again then, so a message to a window destroyed meanwhile is dropped. Anything that
    // l points to must still be alive by that time.
    QMetaObject::invokeMethod(
        qApp, [window, message, w, l] { send_message(window, message, w, l); }, Qt::QueuedConnection);
    return true;
}

lresult def_window_proc(window_handle window, uint32_t message, wparam, lparam)
{
    // The one message with a default action: a procedure that keeps wm_close to itself, after a
    // question to the user perhaps, keeps the window open.
    if (message == wm_close)
        destroy_window(window);
    return 0;
}

// The quit ends our own loop only: QCoreApplication::exit would also make
// every later modal loop (a dialog's, a message box's) return at once.
void post_quit_message(int exit_code)
{
    // Queued on the same object as post_message uses, so messages posted before the quit are still
    // delivered first.
    QMetaObject::invokeMethod(
        qApp,
        [exit_code] {
            if (main_loop != nullptr)
                main_loop->exit(exit_code);
            else
                pending_quit = exit_code;
        },
        Qt::QueuedConnection);
}

int run_message_loop()
{
    // The code is taken out as it is used, so that a later call starts a loop again.
    if (pending_quit) {
        int code = *pending_quit;
        pending_quit.reset();
        return code;
    }
    QEventLoop loop;
    // Must be set before exec: a quit already in the queue is delivered inside it and looks for
    // this pointer.
    main_loop = &loop;
    int code = loop.exec();
    main_loop = nullptr;
    return code;
}

bool set_window_text(window_handle window, const char* text)
{
    qt_window* record = find_qt_window(window);
    if (record == nullptr)
        return false;
    QWidget* widget = record->widget;
    // Only a text view needs its line ends converted. The kinds are tried one by one: controls
    // first, then a window's title, and last whatever else has a "text" property, such as a label.
    if (auto* view = qobject_cast<QPlainTextEdit*>(widget))
        view->setPlainText(view_text_to_qt(text));
    else if (auto* field = qobject_cast<QLineEdit*>(widget))
        field->setText(latin1(text));
    else if (auto* button = qobject_cast<QAbstractButton*>(widget))
        button->setText(latin1(text));
    else if (widget->isWindow())
        widget->setWindowTitle(latin1(text));
    else if (widget->metaObject()->indexOfProperty("text") >= 0)
        widget->setProperty("text", latin1(text));
    return true;
}

int get_window_text(window_handle window, char* buffer, int size)
{
    if (size <= 0)
        return 0;
    // From here on the buffer holds a valid empty string, even if the window is not found.
    buffer[0] = 0;
    qt_window* record = find_qt_window(window);
    if (record == nullptr)
        return 0;
    if (record->is_control)
        return static_cast<int>(qt_control_message(*record, wm_gettext, static_cast<wparam>(size),
                                                   reinterpret_cast<lparam>(buffer)));
    QByteArray title = record->widget->windowTitle().toLatin1();
    size_t count = std::min(static_cast<size_t>(title.size()), static_cast<size_t>(size) - 1);
    std::memcpy(buffer, title.constData(), count);
    buffer[count] = 0;
    return static_cast<int>(count);
}

int count_unheld_characters(window_handle window)
{
    qt_window* record = find_qt_window(window);
    auto* view = record == nullptr ? nullptr : qobject_cast<QPlainTextEdit*>(record->widget.data());
    if (view == nullptr)
        return 0;
    size_t unheld = 0;
    // Runs the full conversion for its count and throws the bytes away, so the number matches
    // exactly what reading the text would turn into '?'.
    view_text_from_qt(raw_view_text(*view), &unheld);
    return static_cast<int>(unheld);
}

int visible_columns(window_handle view)
{
    qt_window* record = find_qt_window(view);
    auto* edit = record == nullptr ? nullptr : qobject_cast<QPlainTextEdit*>(record->widget.data());
    if (edit == nullptr)
        return 0;
    // The viewport loses the scroll bar's width once a long text shows it.
    int width = edit->viewport()->width();
    // The bar's width is taken off while the bar is still hidden, so the answer stays the same
    // when a longer text brings it up. With a viewport of 800, a bar of 16, a margin of 4, a
    // cursor of 1 and characters 8 wide: 800 - 16 - 9 = 775, which gives 96 columns.
    if (!edit->verticalScrollBar()->isVisible() && edit->verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff)
        width -= edit->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, edit);
    int margins = 2 * static_cast<int>(edit->document()->documentMargin()) + edit->cursorWidth();
    // One character stands for all, which holds for the fixed-pitch fonts that create_font asks
    // for.
    int character = QFontMetrics(edit->font()).horizontalAdvance(QLatin1Char('-'));
    return character <= 0 ? 0 : std::max(0, width - margins) / character;
}

void run_busy_work(const std::function<void()>& work)
{
    // Work started from within other work runs directly on the calling thread. The outer call owns
    // the flag, the cursor and the loop, and restores them when it ends.
    if (busy_work_running) {
        work();
        return;
    }
    cursor_handle before = set_cursor(cursor_handle{idc_wait});
    busy_work_running = true;
    // The loop paints the windows (and shows the cursor) while the work
    // runs; keys and clicks wait until it is done.
    QEventLoop loop;
    // The work runs off the GUI thread, so it must not touch widgets. The quit is queued to the
    // loop's own thread: if the work ends before exec has begun, the quit waits in the queue and
    // is not lost.
    std::thread worker([&work, &loop] {
        work();
        QMetaObject::invokeMethod(&loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
    });
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    // The worker uses work and loop by reference, so it has to be finished before this function's
    // locals go.
    worker.join();
    busy_work_running = false;
    set_cursor(before);
}

namespace {

// While cancellable work runs, every input event is held back but Escape,
// which gives the work up: the loop runs with all events so that the key
// can reach this filter at all.
class escape_watch : public QObject {
public:
    explicit escape_watch(std::atomic<bool>& cancelled) : cancelled_(cancelled) {}

protected:
    // Installed on the application, so it sees events before the widgets do; true means the event
    // stops here. Painting and timers pass, and so does the queued call that ends the loop.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress:
            if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape)
                cancelled_ = true;
            return true;
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::Close:
        case QEvent::ContextMenu:
            return true;
        default:
            return QObject::eventFilter(watched, event);
        }
    }

private:
    // Written by the GUI thread and read by the worker, hence atomic. It belongs to
    // run_cancellable_work and must outlive the filter.
    std::atomic<bool>& cancelled_;
};

}  // namespace

// Nothing stops the worker by force: the work has to look at the flag now and then and return. The
// answer true means that Escape was pressed, even if the work had run to its end by then.
bool run_cancellable_work(const std::function<void(const std::atomic<bool>& cancelled)>& work)
{
    std::atomic<bool> cancelled{false};
    // Nested work gets a flag that no filter watches, so it cannot be cancelled and the answer is
    // false.
    if (busy_work_running) {
        work(cancelled);
        return false;
    }
    cursor_handle before = set_cursor(cursor_handle{idc_wait});
    busy_work_running = true;
    escape_watch watch(cancelled);
    qApp->installEventFilter(&watch);
    QEventLoop loop;
    std::thread worker([&work, &loop, &cancelled] {
        work(cancelled);
        QMetaObject::invokeMethod(&loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
    });
    loop.exec();
    worker.join();
    qApp->removeEventFilter(&watch);
    busy_work_running = false;
    set_cursor(before);
    return cancelled;
}

int get_window_text_length(window_handle window)
{
    qt_window* record = find_qt_window(window);
    if (record == nullptr)
        return 0;
    // Without the terminating zero, so a buffer for get_window_text needs one more. In a text view
    // a line end counts as two.
    if (record->is_control)
        return static_cast<int>(qt_control_message(*record, wm_gettextlength, 0, 0));
    return static_cast<int>(record->widget->windowTitle().size());
}

bool set_prop(window_handle window, const char* name, uintptr_t value)
{
    qt_window* record = find_qt_window(window);
    if (record == nullptr)
        return false;
    // Properties live in the window's record: they can still be read during wm_destroy and vanish
    // when the record is erased.
    record->props[name] = value;
    return true;
}

uintptr_t get_prop(window_handle window, const char* name)
{
    qt_window* record = find_qt_window(window);
    return record == nullptr ? 0 : property_value(record->props, name);
}

uintptr_t remove_prop(window_handle window, const char* name)
{
    qt_window* record = find_qt_window(window);
    return record == nullptr ? 0 : take_property(record->props, name);
}

brush_handle create_solid_brush(color_ref color)
{
    uintptr_t handle = new_qt_handle();
    brushes[handle] = color;
    return brush_handle{handle};
}

// Only the colour entry goes. A handler that still returns this brush for wm_ctlcolor gets the
// context's background colour as the fill.
bool delete_object(brush_handle brush) { return brushes.erase(static_cast<uintptr_t>(brush)) != 0; }

color_ref set_text_color(dc_handle dc, color_ref color)
{
    qt_dc* record = find_qt_dc(dc);
    // Gives back the colour it replaces, so that a caller can restore it; 0xFFFFFFFF means there
    // is no such context.
    return record == nullptr ? 0xFFFFFFFFu : std::exchange(record->text, color);
}

color_ref set_bk_color(dc_handle dc, color_ref color)
{
    qt_dc* record = find_qt_dc(dc);
    return record == nullptr ? 0xFFFFFFFFu : std::exchange(record->background, color);
}

// The size is in pixels and its sign is dropped: -16 and 16 both give 16, and 0 gives 12. Fixed
// pitch without kerning keeps the columns of the text lined up from one line to the next.
font_handle create_font(int height, const char* face)
{
    QFont font(latin1(face));
    // If the face is not installed, the hint steers Qt to a typewriter-like font instead of a
    // proportional one.
    font.setStyleHint(QFont::TypeWriter, QFont::PreferMatch);
    font.setFixedPitch(true);
    font.setKerning(false);
    // A negative height is the height of the characters themselves.
    font.setPixelSize(height != 0 ? std::abs(height) : 12);
    uintptr_t handle = new_qt_handle();
    fonts[handle] = font;
    return font_handle{handle};
}

cursor_handle load_cursor(instance_handle, uintptr_t id)
{
    return (id == idc_arrow || id == idc_wait) ? cursor_handle{id} : cursor_handle::none;
}

cursor_handle set_cursor(cursor_handle cursor)
{
    // Qt keeps override cursors on a stack. The flag makes sure that setting the wait cursor twice
    // pushes one entry only and that a restore pops no more than was pushed.
    bool wait = static_cast<uintptr_t>(cursor) == idc_wait;
    if (wait && !wait_cursor_showing)
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    else if (!wait && wait_cursor_showing)
        QGuiApplication::restoreOverrideCursor();
    wait_cursor_showing = wait;
    // Returns the cursor set before, which run_busy_work and run_cancellable_work keep and put
    // back at the end.
    return std::exchange(current_cursor, cursor);
}

icon_handle load_icon(instance_handle, const char* name)
{
    // The handle is just a mark that there is an icon: create_frame_window tests it against none
    // and draws the picture with tab_icon.
    return name != nullptr && std::strcmp(name, "TABICON") == 0 ? icon_handle{1} : icon_handle::none;
}
