// Printing on Qt's print support: a loaded tablature printed into a PDF
// file chosen in Print Setup, read back with pdftotext page by page.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialog>
#include <QFontMetrics>
#include <QLineEdit>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <sys/resource.h>
#include <filesystem>
#include <sstream>

#include "core/settings.h"
#include "windows/application.h"
#include "windows/loading.h"
#include "windows/platform/qt/qt_test_support.h"

namespace {

// A long single-track song: enough tab lines for several pages.
bytes long_song()
{
    bytes events = meta_text(0, 3, "Long") + time_signature(0, 4, 2);
    const int pitches[] = {52, 55, 57, 59, 62, 64, 67, 69};
    for (int i = 0; i < 600; ++i)
        events = events + note_on(0, 0, pitches[i % 8], 90) + note_off(24, 0, pitches[i % 8]);
    return midi_file_of(0, 96, {events + end_of_track()});
}

answer print_to_pdf(const std::string& path)
{
    return [=](QWidget* modal) {
        auto* dialog = qobject_cast<QPrintDialog*>(modal);
        ASSERT_NE(dialog, nullptr) << modal->metaObject()->className();
        EXPECT_EQ(dialog->windowTitle().toStdString(), "Print Setup");
        auto* printers = dialog->findChild<QComboBox*>(QStringLiteral("printers"));
        auto* file = dialog->findChild<QLineEdit*>(QStringLiteral("filename"));
        ASSERT_NE(printers, nullptr);
        ASSERT_NE(file, nullptr);
        int pdf = printers->findText(QStringLiteral("PDF"), Qt::MatchContains);
        ASSERT_GE(pdf, 0);
        printers->setCurrentIndex(pdf);
        file->setText(QString::fromStdString(path));
        later([dialog = QPointer<QPrintDialog>(dialog)] {
            if (dialog)
                QMetaObject::invokeMethod(dialog, "accept", Qt::DirectConnection);
        });
    };
}

answer accept_page_setup()
{
    return [](QWidget* modal) {
        auto* dialog = qobject_cast<QPageSetupDialog*>(modal);
        ASSERT_NE(dialog, nullptr) << modal->metaObject()->className();
        later([dialog = QPointer<QPageSetupDialog>(dialog)] {
            if (dialog)
                QMetaObject::invokeMethod(dialog, "accept", Qt::DirectConnection);
        });
    };
}

// A line without its outer blanks, each run of blanks inside it as one:
// how far apart pdftotext sets the words is its own guess.
std::string trimmed(const std::string& text)
{
    std::string out;
    bool blank = false;
    for (char c : text) {
        if (c == ' ' || c == '\t' || c == '\r') {
            blank = !out.empty();
            continue;
        }
        if (blank)
            out += ' ';
        blank = false;
        out += c;
    }
    return out;
}

// The text lines of each page, blank lines left out.
std::vector<std::vector<std::string>> pages_of_text(const std::string& text, char page_break)
{
    std::vector<std::vector<std::string>> pages(1);
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        size_t at = 0;
        for (size_t brk; (brk = line.find(page_break, at)) != std::string::npos; at = brk + 1) {
            if (std::string part = trimmed(line.substr(at, brk - at)); !part.empty())
                pages.back().push_back(part);
            pages.emplace_back();
        }
        if (std::string part = trimmed(line.substr(at)); !part.empty())
            pages.back().push_back(part);
    }
    while (!pages.empty() && pages.back().empty())
        pages.pop_back();
    return pages;
}

// Where the lines of a text must land: the first page from line 1, every
// later one from line 0, `lines_per_page` lines to a page, and an empty
// line with fewer than 9 lines left ending the page.
std::vector<std::vector<std::string>> expected_pages(const std::string& text, int lines_per_page)
{
    std::vector<std::vector<std::string>> pages(1);
    int line_number = 0;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find("\r\n", at);
        std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        at = end == std::string::npos ? text.size() : end + 2;
        if (++line_number >= lines_per_page) {
            pages.emplace_back();
            line_number = 0;
        }
        if (line.empty() && lines_per_page - line_number < 9)
            line_number = lines_per_page;
        if (std::string part = trimmed(line); !part.empty())
            pages.back().push_back(part);
    }
    return pages;
}

int lines_per_pdf_page()
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    QFont font(QStringLiteral("Courier"), 10);
    font.setStyleHint(QFont::TypeWriter, QFont::PreferMatch);
    font.setFixedPitch(true);
    QFontMetrics metrics(font, &printer);
    int line_height = metrics.ascent() + metrics.descent() + std::max(0, metrics.leading());
    return printer.pageLayout().fullRectPixels(printer.resolution()).height() / line_height - 6;
}

std::string run(const std::string& command)
{
    std::string output;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char chunk[4096];
        for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;)
            output.append(chunk, n);
        ::pclose(pipe);
    }
    return output;
}

using qt_printing_test = qt_tab_fixture;

TEST_F(qt_printing_test, a_loaded_tablature_prints_into_a_pdf_file_page_by_page)
{
    if (QPrinterInfo::defaultPrinter().isNull()) {
        // No printer installed: the profile has no device entry.
        open_file(write_bytes("short.mid", midi_file_of(0, 96, {note_on(0, 0, 64, 90) + note_off(96, 0, 64) +
                                                                 end_of_track()})),
                  1);
        run_answering({expect_box("Unable to start printing.", "Error", QMessageBox::Critical)},
                      [&] { trigger({"&File", "&Print Tab"}); });
    }
    tab_options.show_channel = 1;
    open_file(write_bytes("long.mid", long_song()), 1);
    ASSERT_NE(tab_buffer, nullptr);
    std::string text = tab_buffer;

    std::string pdf = folder + "/tab.pdf";
    run_answering({print_to_pdf(pdf)}, [&] { trigger({"&File", "Print &Setup"}); });
    run_answering({accept_page_setup()}, [&] { trigger({"&File", "&Print Tab"}); });
    ASSERT_TRUE(std::filesystem::exists(pdf));

    EXPECT_NE(run("pdfinfo '" + pdf + "'").find("QUINTARO"), std::string::npos);
    std::string extracted = run("pdftotext -layout '" + pdf + "' -");
    std::vector<std::vector<std::string>> printed = pages_of_text(extracted, '\f');
    std::vector<std::vector<std::string>> expected = expected_pages(text, lines_per_pdf_page());
    ASSERT_GE(expected.size(), 3u);
    ASSERT_EQ(printed.size(), expected.size());
    for (size_t page = 0; page < expected.size(); ++page)
        EXPECT_EQ(printed[page], expected[page]) << "page " << page + 1;
}

// A disk that fills up while the PDF is written (a file size limit in its
// place): the job says it failed and leaves no broken or empty file, and
// the file that was there before stays as it was.
TEST_F(qt_printing_test, a_pdf_cut_short_by_a_full_disk_is_reported_and_leaves_the_old_file)
{
    open_file(write_bytes("short.mid", midi_file_of(0, 96, {note_on(0, 0, 64, 90) + note_off(96, 0, 64) +
                                                             end_of_track()})),
              1);
    std::string pdf = folder + "/short.pdf";
    std::string fresh = folder + "/fresh.pdf";
    write_bytes("short.pdf", bytes{'o', 'l', 'd'});
    struct rlimit before {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
    auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    for (const std::string& target : {pdf, fresh}) {
        run_answering({print_to_pdf(target)}, [&] { trigger({"&File", "Print &Setup"}); });
        struct rlimit small = before;
        small.rlim_cur = 600;
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
        run_answering({accept_page_setup(), expect_box("Couldn't Print Document.", "Error", QMessageBox::Critical)},
                      [&] { trigger({"&File", "&Print Tab"}); });
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &before), 0);
    }
    std::signal(SIGXFSZ, old_handler);
    EXPECT_EQ(read_file(pdf), "old");
    EXPECT_FALSE(std::filesystem::exists(fresh));
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        EXPECT_EQ(entry.path().string().find(".pdf."), std::string::npos) << entry.path();

    // With room again the same job goes through.
    run_answering({accept_page_setup()}, [&] { trigger({"&File", "&Print Tab"}); });
    EXPECT_EQ(read_file(fresh).rfind("%PDF-", 0), 0u);
}

}  // namespace
