// Show that the LF stream drops the CR of every CR LF pair and nothing
// else, wherever the stream's writes happen to split the text, and that
// --crlf's stream passes every byte.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include "console/output_sink.h"
#include "tests/support/scratch_directory.h"

namespace {

// What a reader of the text expects: each CR LF an LF, every other byte kept.
std::string lf_reference(const std::string& text)
{
    std::string result;
    for (size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n'))
            result += text[i];
    return result;
}

// Writes `text` through a sink stream in two writes split at `split`.
std::string through_sink(const std::string& text, size_t split, bool keep_crlf)
{
    scratch_directory dir;
    const std::string path = dir / "out";
    FILE* file = fopen(path.c_str(), "wb");
    output_sink sink;
    sink.fd = fileno(file);
    sink.keep_crlf = keep_crlf;
    FILE* stream = open_sink_stream(sink, output_buffer::output_file);
    EXPECT_NE(stream, nullptr);
    fwrite(text.data(), 1, split, stream);
    fflush(stream);
    fwrite(text.data() + split, 1, text.size() - split, stream);
    EXPECT_EQ(fclose(stream), 0);
    fclose(file);
    EXPECT_EQ(sink.written, read_text(path).size());
    return read_text(path);
}

TEST(output_sink, drops_only_the_cr_of_cr_lf_at_every_split)
{
    const std::string texts[] = {
        "line\r\nnext\r\n",
        "lone\rcr\r\r\nand\n\nbare lf\r",
        "\r\r\r\n\r",
        "\r",
        "",
    };
    for (const std::string& text : texts) {
        for (size_t split = 0; split <= text.size(); ++split) {
            EXPECT_EQ(through_sink(text, split, false), lf_reference(text)) << "split at " << split;
            EXPECT_EQ(through_sink(text, split, true), text) << "split at " << split;
        }
    }
}

TEST(output_sink, keeps_the_first_write_error)
{
    output_sink sink;
    sink.fd = open("/dev/full", O_WRONLY);
    ASSERT_GE(sink.fd, 0);
    FILE* stream = open_sink_stream(sink, output_buffer::output_file);
    fputs("text\r\n", stream);
    EXPECT_NE(fclose(stream), 0);
    EXPECT_EQ(sink.error, ENOSPC);
    EXPECT_EQ(sink.written, 0u);
    close(sink.fd);
}

}
