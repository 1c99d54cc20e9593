// Modal dialogs built from their templates, message boxes, file dialogs
// and the help viewer on Qt.
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTextBrowser>
#include <QUrl>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>

#include "windows/platform/platform_rules.h"
#include "windows/platform/qt/qt_platform.h"
#include "windows/platform/qt/qt_registry.h"

namespace {

// A dialog run by its dialog procedure: the Close of its system menu is
// wm_close, Enter and Escape are IDOK and IDCANCEL (Enter on a focused
// button presses it), and only end_dialog ends it.
class template_dialog : public QDialog {
public:
    // Set by dialog_box after registration. The overrides below send their messages to it, so it
    // has to be valid before the dialog takes input.
    window_handle handle = window_handle::none;
    using QDialog::QDialog;

    // QDialog's own version would end exec without asking anyone. Here the procedure gets the
    // cancel command, and the dialog stays open until it calls end_dialog.
    void reject() override { send_message(handle, wm_command, idcancel, 0); }

protected:
    void closeEvent(QCloseEvent* event) override
    {
        // The base class would close the dialog through reject, turning a Close into a cancel
        // command. Ignoring the event keeps the window up and leaves the decision to the
        // procedure's wm_close.
        event->ignore();
        send_message(handle, wm_close, 0, 0);
    }
    // Receives the keys that the focused control did not use up itself.
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            // The cast matches push buttons alone, so Enter on a check box, a radio button or an
            // edit field, or with no focus at all, counts as IDOK.
            if (auto* button = qobject_cast<QPushButton*>(focusWidget()))
                button->click();
            else
                send_message(handle, wm_command, idok, 0);
            return;
        }
        if (event->key() == Qt::Key_Escape) {
            send_message(handle, wm_command, idcancel, 0);
            return;
        }
        // The remaining keys keep Qt's usual handling.
        QDialog::keyPressEvent(event);
    }
};

// Dialog units from the dialog's font, the way the window system measures
// them: a quarter of the average character width, an eighth of its height.
struct dialog_units {
    // Pixels per unit, kept as fractions so that rounding happens once, in to_pixels, and does not
    // add up over large coordinates.
    double x;
    double y;
};

dialog_units units_of(const QFont& font)
{
    QFontMetrics metrics(font);
    // The average is taken over the 52 letters. If they measure 364 pixels, the average is 7 and a
    // horizontal unit is 1.75 pixels; a font height of 16 makes a vertical unit 2 pixels.
    int width = metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    return {(width / 52.0) / 4.0, metrics.height() / 8.0};
}

QRect to_pixels(const dialog_units& units, int x, int y, int width, int height)
{
    // Adding 0.5 before the cast rounds to the nearest pixel: 10 units of 1.75 pixels are 17.5 and
    // become 18.
    return QRect(int(x * units.x + 0.5), int(y * units.y + 0.5), int(width * units.x + 0.5), int(height * units.y + 0.5));
}

// Auto radio buttons: a click checks this one and clears the others of
// its group, which runs from the control that starts it to the next.
void check_in_group(window_handle dialog, window_handle chosen)
{
    qt_window* box = find_qt_window(dialog);
    if (box == nullptr)
        return;
    // The list is in template order because dialog_box appends each control as it makes it. The
    // search for group borders relies on that order.
    auto& controls = box->controls;
    auto at = std::find(controls.begin(), controls.end(), chosen);
    if (at == controls.end())
        return;
    // Goes back to the nearest control that carries cs_group, which may be the chosen one itself,
    // or to the first control if none does.
    auto first = at;
    while (first != controls.begin() && (find_qt_window(*first)->flags & cs_group) == 0)
        --first;
    // Starts behind the chosen control, whose own cs_group must not end the group. With the flag
    // at positions 2 and 6 and position 4 chosen, first stops at 2 and last at 6, so 2 to 5 are
    // treated.
    auto last = at + 1;
    while (last != controls.end() && (find_qt_window(*last)->flags & cs_group) == 0)
        ++last;
    // Controls of other kinds within the range are passed over. setChecked does not emit clicked,
    // so clearing a neighbour sends no command to the procedure.
    for (auto it = first; it != last; ++it)
        if (auto* radio = qobject_cast<QRadioButton*>(widget_of(*it)))
            radio->setChecked(*it == chosen);
}

// The new widget is a child of `parent` and is deleted with it. The signal handlers hold the
// dialog's handle and the id by value, so they do not depend on the template.
QWidget* make_control(const control_template& item, QWidget* parent, window_handle dialog)
{
    QString text = latin1(item.text);
    switch (item.kind) {
    case control_kind::static_text:
    case control_kind::centered_text: {
        auto* label = new QLabel(text, parent);
        label->setAlignment(item.kind == control_kind::centered_text ? Qt::AlignHCenter | Qt::AlignTop
                                                                     : Qt::AlignLeft | Qt::AlignTop);
        return label;
    }
    case control_kind::edit: {
        auto* field = new QLineEdit(text, parent);
        field->setReadOnly((item.flags & cs_readonly) != 0);
        return field;
    }
    case control_kind::multiline_edit: {
        auto* view = new QPlainTextEdit(text, parent);
        view->setReadOnly((item.flags & cs_readonly) != 0);
        // A template that asks for horizontal scrolling gets long lines unbroken; otherwise they
        // wrap at the width of the field.
        view->setLineWrapMode((item.flags & cs_hscroll) != 0 ? QPlainTextEdit::NoWrap : QPlainTextEdit::WidgetWidth);
        return view;
    }
    case control_kind::check_box: {
        auto* box = new QCheckBox(text, parent);
        int id = item.id;
        // clicked comes from the user or from click(), not from setChecked, so a procedure that
        // sets the box through check_dlg_button gets no command back for it.
        QObject::connect(box, &QCheckBox::clicked, [dialog, id] {
            send_message(dialog, wm_command, static_cast<wparam>(id), 0);
        });
        return box;
    }
    case control_kind::radio_button: {
        auto* radio = new QRadioButton(text, parent);
        // Qt would treat the radio buttons of one parent as a single group. A dialog with two
        // groups could then hold just one choice in all, so check_in_group does the work instead.
        radio->setAutoExclusive(false);
        int id = item.id;
        QObject::connect(radio, &QRadioButton::clicked, [dialog, id, radio] {
            // Must come before the command, so that the procedure reads a settled group. It also
            // checks the button again when a click on the one already chosen has just cleared it,
            // as happens without auto-exclusion.
            check_in_group(dialog, handle_of(radio));
            send_message(dialog, wm_command, static_cast<wparam>(id), 0);
        });
        return radio;
    }
    case control_kind::drop_down_list: {
        // The list starts empty, without the template's text, and reports no selection from here;
        // filling and reading it is left to the procedure.
        auto* list = new QComboBox(parent);
        list->setEditable(false);
        return list;
    }
    case control_kind::push_button: {
        auto* button = new QPushButton(text, parent);
        // Push buttons in a QDialog are auto-default unless told otherwise, and Enter could press
        // one that has no focus. Turning this off leaves Enter to keyPressEvent.
        button->setAutoDefault(false);
        button->setDefault(false);
        int id = item.id;
        QObject::connect(button, &QPushButton::clicked, [dialog, id] {
            send_message(dialog, wm_command, static_cast<wparam>(id), 0);
        });
        return button;
    }
    }
    // A kind outside the cases still gives a widget, so dialog_box can place and register the
    // result without a null check.
    return new QLabel(text, parent);
}

// The words of a label, a check box or a radio button are never cut: one
// whose text needs more room than its template gives grows to its text
// (a centred one on both sides), as far as the dialog allows. Qt's fonts
// are wider than the ones the templates were measured for.
QRect fitted(QWidget* widget, control_kind kind, QRect place, int dialog_width)
{
    if (kind != control_kind::static_text && kind != control_kind::centered_text && kind != control_kind::check_box &&
        kind != control_kind::radio_button)
        return place;
    // The hint depends on the font, which the control inherits from the dialog; dialog_box
    // therefore sets the font before it makes any control.
    int needed = widget->sizeHint().width();
    if (needed <= place.width())
        return place;
    int grow = needed - place.width();
    // The left side takes half the growth, but no more than the space it has, and the right side
    // takes the rest. At left 10 and width 50 with 80 needed, the left edge moves by 10 to 0 and
    // the right edge by 20.
    if (kind == control_kind::centered_text)
        place.adjust(-std::min(grow / 2, place.left()), 0, grow - std::min(grow / 2, place.left()), 0);
    else
        place.setWidth(needed);
    // QRect counts its right edge as the last pixel inside, so in a dialog 200 wide the limit is
    // 199.
    if (place.right() >= dialog_width)
        place.setRight(dialog_width - 1);
    return place;
}

bool takes_focus(control_kind kind) { return kind != control_kind::static_text && kind != control_kind::centered_text; }

QString filter_text(std::span<const file_filter> filters)
{
    // The file system here tells case apart; a pattern matches both cases.
    QStringList entries;
    for (const file_filter& filter : filters) {
        QString pattern = latin1(filter.pattern);
        // "*.mid" becomes "*.mid *.MID", while "*.*" has no letters and is not doubled.
        QString both = pattern.toLower() == pattern.toUpper() ? pattern : pattern.toLower() + " " + pattern.toUpper();
        entries << QStringLiteral("%1 (%2)").arg(latin1(filter.description), both);
    }
    return entries.join(QStringLiteral(";;"));
}

// The bytes of the file the dialog chose. Qt shows a name that is no
// UTF-8 with U+FFFD in place of its odd bytes, and encoding that back
// names no file: each such part of the path is found again among the
// names of its folder, by the way Qt shows them.
std::string raw_path_of(const QString& chosen)
{
    std::string encoded = QFile::encodeName(chosen).toStdString();
    struct stat info {};
    // lstat also finds a link whose target is missing. A name without U+FFFD is returned even if
    // no such file exists, which is the usual case when saving under a new name.
    if (::lstat(encoded.c_str(), &info) == 0 || !chosen.contains(QChar::ReplacementCharacter))
        return encoded;
    // An absolute path yields an empty first part. The loop puts a slash before each part but the
    // first, so "/a/b" comes out unchanged.
    QStringList parts = chosen.split(QLatin1Char('/'));
    std::string path;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (i > 0)
            path += '/';
        const QString& part = parts[i];
        std::string bytes = QFile::encodeName(part).toStdString();
        if (part.contains(QChar::ReplacementCharacter)) {
            // `path` ends in a slash here and holds the bytes already recovered for the outer
            // folders, so an odd name inside an odd folder can be found too. A relative name
            // starts in the current folder.
            std::string folder = path.empty() ? "." : path;
            std::string found;
            int matches = 0;
            if (DIR* listing = ::opendir(folder.c_str())) {
                while (dirent* entry = ::readdir(listing))
                    if (QFile::decodeName(entry->d_name) == part && matches++ == 0)
                        found = entry->d_name;
                ::closedir(listing);
            }
            // Different names can look the same: the single bytes E8 and E9 are both shown as
            // U+FFFD. With two matches, or none, nothing tells which was meant and the encoded
            // form stays.
            if (matches == 1)
                bytes = found;
        }
        path += bytes;
    }
    return path;
}

// Serves opening and saving alike. ofn.file is the proposal on entry and the chosen path on
// success; when the user cancels it keeps its old value.
bool file_dialog(open_file_name& ofn, bool save)
{
    QFileDialog dialog(parent_widget_for(ofn.owner), latin1(ofn.title));
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::AnyFile);
    // Qt asks before overwriting by default, so the question has to be switched off when the
    // caller did not request it.
    if ((ofn.flags & ofn_overwriteprompt) == 0)
        dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    // filter_text joins its entries with ";;"; they are split again here because the index below
    // has to pick one of them.
    QStringList filters = filter_text(ofn.filters).split(QStringLiteral(";;"), Qt::SkipEmptyParts);
    dialog.setNameFilters(filters);
    // filter_index counts from 1, so 1 selects filters[0]. Zero, or a value past the end, leaves
    // the dialog's own selection.
    if (ofn.filter_index >= 1 && ofn.filter_index <= filters.size())
        dialog.selectNameFilter(filters[ofn.filter_index - 1]);
    // Added by Qt to a name typed without an extension, in lower case because the file system
    // tells case apart.
    if (ofn.default_extension != nullptr)
        dialog.setDefaultSuffix(latin1(ofn.default_extension).toLower());
    if (!ofn.file.empty()) {
        // The proposal's folder is opened and its name typed in.
        QFileInfo proposed(QFile::decodeName(QByteArray::fromStdString(ofn.file)));
        // A folder that no longer exists is skipped, but its file name is still proposed, in the
        // folder the dialog opens by itself.
        if (proposed.absoluteDir().exists())
            dialog.setDirectory(proposed.absolutePath());
        dialog.selectFile(proposed.fileName());
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    ofn.file = raw_path_of(dialog.selectedFiles().first());
    return true;
}

// One viewer serves all calls. It deletes itself when closed, which sets this pointer to null, and
// the next win_help makes a new one.
QPointer<QTextBrowser> help_viewer;

// Returns an empty string when the file is nowhere. An absolute name is tested as it stands and
// not looked for elsewhere.
QString find_help_file(const QString& name)
{
    QFileInfo given(name);
    if (given.isAbsolute())
        return given.exists() ? given.filePath() : QString();
    // Beside the program in a build tree; share/quintaro of the prefix once installed.
    const QString program_folder = QCoreApplication::applicationDirPath();
    // The first hit wins, so a file beside the program goes before an installed one, and the
    // working folder comes last.
    for (const QString& folder : {program_folder, program_folder + QStringLiteral("/../share/quintaro"), QDir::currentPath()}) {
        QFileInfo beside(QDir(folder), name);
        if (beside.exists())
            return beside.filePath();
    }
    return {};
}

}  // namespace

// Builds the widgets, registers them, lets the procedure initialize them and then blocks in exec
// until end_dialog supplies the result. Without a procedure nothing could end the dialog, so -1 is
// returned before anything is made.
int dialog_box(instance_handle, const dialog_template& resource, window_handle owner, dialog_procedure procedure)
{
    if (procedure == nullptr)
        return -1;
    auto* dialog = new template_dialog(parent_widget_for(owner));
    Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                            Qt::WindowCloseButtonHint;
    if (resource.minimize_box)
        flags |= Qt::WindowMinimizeButtonHint;
    if (resource.maximize_box)
        flags |= Qt::WindowMaximizeButtonHint;
    dialog->setWindowFlags(flags);
    dialog->setWindowTitle(latin1(resource.caption));
    // Has to come before the units are measured and the controls made: both the pixel sizes and
    // the fitted widths depend on this font.
    dialog->setFont(QFont(latin1(resource.font_face), resource.font_points));
    dialog_units units = units_of(dialog->font());
    QRect frame = to_pixels(units, resource.x, resource.y, resource.width, resource.height);
    dialog->setFixedSize(frame.size());
    // The template's position counts from the top left corner of the owner; without a parent
    // widget the dialog is not moved.
    if (QWidget* parent = dialog->parentWidget())
        dialog->move(parent->geometry().topLeft() + frame.topLeft());

    qt_window record;
    record.class_name = "#32770";
    record.dialog_proc = procedure;
    record.parent = owner;
    record.id = resource.id;
    // The record is moved into the registry here, so later changes have to go through
    // find_qt_window(self), as the loop below does.
    window_handle self = register_qt_window(dialog, std::move(record));
    dialog->handle = self;

    QWidget* previous = nullptr;
    // The first control in template order that takes focus. It goes to wm_initdialog as its
    // argument and may get the focus afterwards.
    window_handle first_stop = window_handle::none;
    for (const control_template& item : resource.controls) {
        QWidget* widget = make_control(item, dialog, self);
        widget->setGeometry(fitted(widget, item.kind, to_pixels(units, item.x, item.y, item.width, item.height),
                                   frame.width()));
        qt_window control;
        control.class_name = "CONTROL";
        control.parent = self;
        control.id = item.id;
        control.kind = item.kind;
        control.flags = item.flags;
        control.is_control = true;
        window_handle handle = register_qt_window(widget, std::move(control));
        find_qt_window(self)->controls.push_back(handle);
        if (takes_focus(item.kind)) {
            widget->setFocusPolicy(Qt::StrongFocus);
            // Tying each control to the one before makes Tab follow the template's order, passing
            // over the labels.
            if (previous != nullptr)
                QWidget::setTabOrder(previous, widget);
            previous = widget;
            if (first_stop == window_handle::none)
                first_stop = handle;
        } else {
            widget->setFocusPolicy(Qt::NoFocus);
        }
    }

    // Sent when all controls exist, so the procedure can reach each of them by id. A nonzero
    // answer asks for the default focus; zero leaves the focus as the procedure set it.
    if (procedure(self, wm_initdialog, static_cast<wparam>(first_stop), 0) != 0)
        if (QWidget* first = widget_of(first_stop))
            first->setFocus(Qt::OtherFocusReason);
    apply_colors_deep(self);
    int result = dialog->exec();
    destroy_window(self);  // wm_destroy, then the widgets go
    // The owner is looked up again rather than remembered, since messages ran while the dialog was
    // open and its widget may have changed or gone.
    if (QWidget* parent = parent_widget_for(owner))
        parent->activateWindow();
    return result;
}

// Ends exec in dialog_box with `result`. The widgets are not destroyed here but after exec has
// returned, so the procedure can still read its controls after this call.
bool end_dialog(window_handle dialog, int result)
{
    auto* box = qobject_cast<QDialog*>(widget_of(dialog));
    if (box == nullptr)
        return false;
    box->done(result);
    return true;
}

window_handle get_dlg_item(window_handle dialog, int id)
{
    qt_window* box = find_qt_window(dialog);
    if (box == nullptr)
        return window_handle::none;
    // Searches in template order, so of several controls with the same id the first is returned.
    for (window_handle control : box->controls)
        if (qt_window* record = find_qt_window(control); record != nullptr && record->id == id)
            return control;
    return window_handle::none;
}

// A missing control or a text that is no number gives 0, which is also a proper value;
// `translated` tells the two apart. " 12 " gives 12 and true, "12a" gives 0 and false.
int32_t get_dlg_item_int(window_handle dialog, int id, bool* translated, bool is_signed)
{
    window_handle control = get_dlg_item(dialog, id);
    int length = get_window_text_length(control);
    // One character more than the text holds makes room for the terminating zero, which the resize
    // below takes off again before parsing.
    std::string text(static_cast<size_t>(length) + 1, '\0');
    get_window_text(control, text.data(), length + 1);
    text.resize(static_cast<size_t>(length));
    int32_t value = 0;
    bool ok = control != window_handle::none && parse_dialog_int(text, is_signed, value);
    if (translated != nullptr)
        *translated = ok;
    return ok ? value : 0;
}

bool set_dlg_item_int(window_handle dialog, int id, int32_t value, bool is_signed)
{
    // Unsigned, the same 32 bits are read as a positive number: -1 is written as 4294967295.
    std::string text = is_signed ? std::to_string(value) : std::to_string(static_cast<uint32_t>(value));
    return set_dlg_item_text(dialog, id, text.c_str());
}

bool check_dlg_button(window_handle dialog, int id, unsigned check)
{
    auto* button = qobject_cast<QAbstractButton*>(widget_of(get_dlg_item(dialog, id)));
    if (button == nullptr)
        return false;
    // Sets this one button. Others in its radio group keep their state, because auto-exclusion is
    // off and no click takes place.
    button->setChecked(check != 0);
    return true;
}

unsigned is_dlg_button_checked(window_handle dialog, int id)
{
    auto* button = qobject_cast<QAbstractButton*>(widget_of(get_dlg_item(dialog, id)));
    // A missing control, or one that is not a button, reads as unchecked.
    return button != nullptr && button->isChecked() ? 1 : 0;
}

lresult send_dlg_item_message(window_handle dialog, int id, uint32_t message, wparam w, lparam l)
{
    return send_message(get_dlg_item(dialog, id), message, w, l);
}

int message_box(window_handle owner, const char* text, const char* caption, uint32_t flags)
{
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    switch (flags & mb_iconmask) {
    case mb_iconhand:
        icon = QMessageBox::Critical;
        break;
    case mb_iconquestion:
        icon = QMessageBox::Question;
        break;
    case mb_iconexclamation:
        icon = QMessageBox::Warning;
        break;
    case mb_iconasterisk:
        icon = QMessageBox::Information;
        break;
    default:
        break;
    }
    // File names in a message read as the file system spells them.
    bool asks = (flags & mb_typemask) == mb_okcancel;
    // Just the OK/Cancel type gets a second button; with any other type the box has OK alone.
    QMessageBox box(icon, file_name_text(shown_caption(caption)), file_name_text(text),
                    asks ? QMessageBox::Ok | QMessageBox::Cancel : QMessageBox::Ok, parent_widget_for(owner));
    // By default Qt guesses whether a text is rich text. A file name with angle brackets in it
    // could then be taken for markup and not be shown as written.
    box.setTextFormat(Qt::PlainText);
    if (asks)
        box.setEscapeButton(QMessageBox::Cancel);
    int chosen = box.exec();
    // A box with OK alone gives idok however it was closed. With both buttons, anything but OK,
    // Escape included, gives idcancel.
    return asks && chosen != QMessageBox::Ok ? idcancel : idok;
}

bool get_open_file_name(open_file_name& ofn) { return file_dialog(ofn, false); }
bool get_save_file_name(open_file_name& ofn) { return file_dialog(ofn, true); }

bool win_help(window_handle window, const char* help_file, uint32_t command, uintptr_t)
{
    QString name = QFile::decodeName(help_file != nullptr ? help_file : "");
    QString path = find_help_file(name);
    if (path.isEmpty()) {
        QMessageBox::warning(parent_widget_for(window), QStringLiteral("QUINTARO Help"),
                             QStringLiteral("Cannot find the help file %1.").arg(name));
        return false;
    }
    if (help_viewer.isNull()) {
        help_viewer = new QTextBrowser;
        help_viewer->setAttribute(Qt::WA_DeleteOnClose);
        help_viewer->setWindowTitle(QStringLiteral("QUINTARO Help"));
        help_viewer->setOpenExternalLinks(false);
        help_viewer->resize(620, 520);
    }
    // The type is stated so that the file is read as HTML whatever its extension. Loading comes
    // before the jump below, which needs the anchors of the new page.
    help_viewer->setSource(QUrl::fromLocalFile(path), QTextDocument::HtmlResource);
    if (command == help_index)
        help_viewer->scrollToAnchor(QStringLiteral("contents"));
    help_viewer->show();
    // The viewer may already be open behind other windows, where show alone would change nothing.
    help_viewer->raise();
    help_viewer->activateWindow();
    return true;
}
