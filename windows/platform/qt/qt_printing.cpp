// The printer interface on Qt's print support. The default printer (Qt's
// default printer, none when nothing is installed) is the profile's device
// entry; its "driver" is Qt's print support, "QTPRINT.DRV", whose
// DEVICEMODE is the page set-up dialog of the printer. Print Setup is
// Qt's print dialog, which also offers printing into a PDF file (device
// "PDF", the file as its port). Device units are the printer's pixels; the
// default font of a printer context is a 10-point Courier.
#include <QApplication>
#include <QFile>
#include <QFontMetrics>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <cstdio>
#include <cstring>
#include <set>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

#include "windows/platform/qt/qt_platform.h"
#include "windows/platform/qt/qt_registry.h"

namespace {

constexpr char qt_driver[] = "QTPRINT";
constexpr char pdf_device[] = "PDF";
constexpr char printer_port[] = "QT:";

std::set<uintptr_t> loaded_modules;
uint32_t extended_error = 0;
// The printer of the newest context of each device: what its DEVICEMODE sets up.
std::map<std::string, QPrinter*> printer_of_device;
// Page set-ups made through DEVICEMODE, for the later contexts of a device.
std::map<std::string, QPageLayout> device_layouts;

bool same_text(const char* a, const char* b)
{
    return QString::fromLatin1(a != nullptr ? a : "").compare(QString::fromLatin1(b), Qt::CaseInsensitive) == 0;
}

std::string device_of(const QPrinter& printer)
{
    return printer.outputFormat() == QPrinter::PdfFormat ? pdf_device : printer.printerName().toStdString();
}

std::string port_of(const QPrinter& printer)
{
    return printer.outputFormat() == QPrinter::PdfFormat ? QFile::encodeName(printer.outputFileName()).toStdString()
                                                         : printer_port;
}

void copy_settings(const QPrinter& from, QPrinter& to)
{
    if (from.outputFormat() == QPrinter::PdfFormat) {
        to.setOutputFormat(QPrinter::PdfFormat);
        to.setOutputFileName(from.outputFileName());
    } else {
        to.setPrinterName(from.printerName());
    }
    to.setPageLayout(from.pageLayout());
    to.setColorMode(from.colorMode());
    to.setDuplex(from.duplex());
    to.setCopyCount(from.copyCount());
    to.setFullPage(from.fullPage());
}

QFont default_printer_font()
{
    QFont font(QStringLiteral("Courier"), 10);
    font.setStyleHint(QFont::TypeWriter, QFont::PreferMatch);
    font.setFixedPitch(true);
    font.setKerning(false);
    return font;
}

dc_handle register_printer(QPrinter* printer)
{
    uintptr_t handle = new_qt_handle();
    qt_dc dc;
    dc.printer = printer;
    dc.owns_printer = true;
    dc.font = default_printer_font();
    dc.device = device_of(*printer);
    qt_dcs()[handle] = dc;
    printer_of_device[dc.device] = printer;
    return dc_handle{handle};
}

void qt_device_mode(window_handle window, module_handle, const char* device, const char*)
{
    std::string name = device != nullptr ? device : "";
    QPrinter fallback(QPrinter::HighResolution);
    QPrinter* printer = &fallback;
    if (auto it = printer_of_device.find(name); it != printer_of_device.end()) {
        printer = it->second;
    } else if (name == pdf_device) {
        fallback.setOutputFormat(QPrinter::PdfFormat);
    } else {
        fallback.setPrinterName(QString::fromStdString(name));
    }
    QPageSetupDialog dialog(printer, parent_widget_for(window));
    if (dialog.exec() == QDialog::Accepted)
        device_layouts[name] = printer->pageLayout();
}

int16_t to_int16(int value) { return static_cast<int16_t>(std::clamp(value, -32768, 32767)); }

// A PDF job into a regular file (or a new one) writes a temporary file
// beside it first: a disk that fills up, or anything else that cuts the
// document short, then leaves the file as it was instead of a broken or
// empty one, and the job can say it failed.
void start_pdf_job(qt_dc& record)
{
    QPrinter& printer = *record.printer;
    record.pdf_target.clear();
    record.pdf_temporary.clear();
    if (printer.outputFormat() != QPrinter::PdfFormat)
        return;
    std::string target = QFile::encodeName(printer.outputFileName()).toStdString();
    struct stat info {};
    if (target.empty() || (::stat(target.c_str(), &info) == 0 && !S_ISREG(info.st_mode)))
        return;  // a device or the like: written as it is
    std::string temporary = target + ".XXXXXX";
    int descriptor = ::mkstemp(temporary.data());
    if (descriptor < 0)
        return;  // the job's own start says what is wrong
    mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(descriptor, 0666 & ~mask);
    ::close(descriptor);
    record.pdf_target = target;
    record.pdf_temporary = temporary;
    printer.setOutputFileName(QFile::decodeName(temporary.c_str()));
}

// A whole PDF ends with its end-of-file marker (and perhaps a line end).
bool is_whole_pdf(const std::string& path)
{
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return false;
    char tail[16] = {};
    size_t got = 0;
    bool whole = false;
    if (std::fseek(file, -static_cast<long>(sizeof tail), SEEK_END) == 0 || std::fseek(file, 0, SEEK_SET) == 0) {
        got = std::fread(tail, 1, sizeof tail, file);
        whole = std::string_view(tail, got).find("%%EOF") != std::string_view::npos;
    }
    char head[5] = {};
    whole = whole && std::fseek(file, 0, SEEK_SET) == 0 && std::fread(head, 1, 5, file) == 5 &&
            std::memcmp(head, "%PDF-", 5) == 0;
    std::fclose(file);
    return whole;
}

void forget_pdf_job(qt_dc& record)
{
    if (!record.pdf_temporary.empty()) {
        ::unlink(record.pdf_temporary.c_str());
        record.printer->setOutputFileName(QFile::decodeName(record.pdf_target.c_str()));
    }
    record.pdf_target.clear();
    record.pdf_temporary.clear();
}

// The end of a job: the painter's, then the file's.
bool end_pdf_job(qt_dc& record, bool painter_ended)
{
    if (record.pdf_temporary.empty())
        return painter_ended;
    bool whole = painter_ended && is_whole_pdf(record.pdf_temporary) &&
                 std::rename(record.pdf_temporary.c_str(), record.pdf_target.c_str()) == 0;
    if (whole) {
        record.printer->setOutputFileName(QFile::decodeName(record.pdf_target.c_str()));
        record.pdf_target.clear();
        record.pdf_temporary.clear();
    } else {
        forget_pdf_job(record);
    }
    return whole;
}

}  // namespace

int get_profile_string(const char* section, const char* key, const char* default_value, char* buffer, int size)
{
    if (size <= 0)
        return 0;
    std::string value = default_value != nullptr ? default_value : "";
    if (same_text(section, "windows") && same_text(key, "device")) {
        QPrinterInfo printer = QPrinterInfo::defaultPrinter();
        if (!printer.isNull())
            value = printer.printerName().toStdString() + "," + qt_driver + "," + printer_port;
    }
    size_t count = std::min(value.size(), static_cast<size_t>(size) - 1);
    std::memcpy(buffer, value.data(), count);
    buffer[count] = 0;
    return static_cast<int>(count);
}

dc_handle create_dc(const char* driver, const char* device, const char* port, const void*)
{
    if (!same_text(driver, qt_driver) || device == nullptr)
        return dc_handle::none;
    auto* printer = new QPrinter(QPrinter::HighResolution);
    if (std::strcmp(device, pdf_device) == 0) {
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(QFile::decodeName(port != nullptr ? port : ""));
    } else {
        printer->setPrinterName(QString::fromLatin1(device));
        if (!printer->isValid()) {
            delete printer;
            return dc_handle::none;
        }
    }
    if (auto it = device_layouts.find(device); it != device_layouts.end())
        printer->setPageLayout(it->second);
    return register_printer(printer);
}

bool delete_dc(dc_handle dc)
{
    auto it = qt_dcs().find(static_cast<uintptr_t>(dc));
    if (it == qt_dcs().end() || it->second.printer == nullptr)
        return false;
    qt_dc record = it->second;
    qt_dcs().erase(it);
    if (record.painter != nullptr) {
        // A job stopped half way is abandoned, not finished.
        if (record.painter->isActive())
            record.printer->abort();
        delete record.painter;
        forget_pdf_job(record);
    }
    if (record.owns_printer) {
        if (auto at = printer_of_device.find(record.device); at != printer_of_device.end() && at->second == record.printer)
            printer_of_device.erase(at);
        delete record.printer;
    }
    return true;
}

module_handle load_library(const char* file)
{
    std::string driver_file = std::string(qt_driver) + ".DRV";
    if (!same_text(file, driver_file.c_str()))
        return module_handle{2};  // file not found
    uintptr_t handle = new_qt_handle();
    loaded_modules.insert(handle);
    return module_handle{handle};
}

bool free_library(module_handle module) { return loaded_modules.erase(static_cast<uintptr_t>(module)) != 0; }

far_procedure get_proc_address(module_handle module, const char* name)
{
    if (loaded_modules.count(static_cast<uintptr_t>(module)) == 0 || name == nullptr ||
        std::strcmp(name, "DEVICEMODE") != 0)
        return nullptr;
    return reinterpret_cast<far_procedure>(&qt_device_mode);
}

int escape(dc_handle dc, int escape_number, int, const void* in_data, void* out_data)
{
    qt_dc* record = find_qt_dc(dc);
    if (record == nullptr || record->printer == nullptr)
        return -1;
    QPrinter& printer = *record->printer;
    switch (escape_number) {
    case startdoc:
        if (record->painter != nullptr)
            return -1;
        printer.setDocName(QString::fromLatin1(in_data != nullptr ? static_cast<const char*>(in_data) : ""));
        start_pdf_job(*record);
        record->painter = new QPainter;
        if (!record->painter->begin(&printer)) {
            delete record->painter;
            record->painter = nullptr;
            forget_pdf_job(*record);
            return -1;
        }
        record->painter->setFont(record->font);
        record->page_started = true;
        return 1;
    case getphyspagesize: {
        QRect page = printer.pageLayout().fullRectPixels(printer.resolution());
        if (out_data != nullptr)
            *static_cast<page_point*>(out_data) = {to_int16(page.width()), to_int16(page.height())};
        return 1;
    }
    case newframe:
        if (record->painter == nullptr)
            return -1;
        // Qt opens the first page itself and each further one on demand: a
        // frame ended twice in a row is an empty page.
        if (!record->page_started && !printer.newPage())
            return -1;
        record->page_started = false;
        return 1;
    case enddoc: {
        if (record->painter == nullptr)
            return -1;
        bool ended = record->painter->end();
        delete record->painter;
        record->painter = nullptr;
        return end_pdf_job(*record, ended) ? 1 : -1;
    }
    default:
        return 0;
    }
}

bool get_text_metrics(dc_handle dc, text_metric& metrics)
{
    qt_dc* record = find_qt_dc(dc);
    if (record == nullptr || record->printer == nullptr)
        return false;
    QFontMetrics font(record->font, record->printer);
    metrics.ascent = to_int16(font.ascent());
    metrics.descent = to_int16(font.descent());
    metrics.height = to_int16(font.ascent() + font.descent());
    metrics.internal_leading = 0;
    metrics.external_leading = to_int16(std::max(0, font.leading()));
    metrics.ave_char_width = to_int16(font.averageCharWidth());
    return true;
}

bool text_out(dc_handle dc, int x, int y, const char* text, int length)
{
    qt_dc* record = find_qt_dc(dc);
    if (record == nullptr || record->painter == nullptr || length < 0)
        return false;
    if (!record->page_started) {
        if (!record->printer->newPage())
            return false;
        record->page_started = true;
    }
    // The point given is the top of the line; Qt draws on the baseline.
    QPainter& painter = *record->painter;
    painter.drawText(x, y + painter.fontMetrics().ascent(), QString::fromLatin1(text, length));
    return true;
}

bool print_dialog(print_dlg_record& record)
{
    // Each set-up starts from the choices of the last one.
    static QPrinter* setup = new QPrinter(QPrinter::HighResolution);
    QPrintDialog dialog(setup, parent_widget_for(record.owner));
    dialog.setWindowTitle(QStringLiteral("Print Setup"));
    QAbstractPrintDialog::PrintDialogOptions options = QAbstractPrintDialog::PrintToFile |
                                                       QAbstractPrintDialog::PrintShowPageSize |
                                                       QAbstractPrintDialog::PrintCollateCopies;
    if ((record.flags & pd_nopagenums) == 0)
        options |= QAbstractPrintDialog::PrintPageRange;
    if ((record.flags & pd_noselection) == 0)
        options |= QAbstractPrintDialog::PrintSelection;
    dialog.setOptions(options);
    extended_error = 0;
    if (dialog.exec() != QDialog::Accepted)
        return false;
    record.names = {qt_driver, device_of(*setup), port_of(*setup)};
    if ((record.flags & pd_returndc) != 0) {
        auto* printer = new QPrinter(QPrinter::HighResolution);
        copy_settings(*setup, *printer);
        record.dc = register_printer(printer);
    }
    return true;
}

uint32_t comm_dlg_extended_error() { return extended_error; }
