// Show that the output stops at the first failed write and before the
// write that would pass the limit, and that a run starts anew.
#include "core/out_stream.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "core/run_state.h"

namespace {

// Points the global out_stream at a memory stream for each test and puts the globals back
// afterwards, since the limit and the counters would otherwise leak into the next test.
class OutputProgress : public ::testing::Test {
protected:
    void SetUp() override
    {
        reset_run_state();
        out_stream = open_memstream(&buffer_, &size_);
    }
    void TearDown() override
    {
        if (out_stream != nullptr)
            fclose(out_stream);
        out_stream = nullptr;
        // Freed only after fclose, because the stream uses the buffer until then and sets the
        // pointer a last time on closing.
        free(buffer_);
        output_limit = 0;
        reset_run_state();
    }
    std::string written()
    {
        // A memory stream brings buffer_ and size_ up to date only on a flush or close.
        fflush(out_stream);
        return std::string(buffer_, size_);
    }

private:
    char* buffer_ = nullptr;
    size_t size_ = 0;
};

TEST_F(OutputProgress, StopsBeforeTheWriteThatWouldPassTheLimit)
{
    // The four writes are 3, 6, 300 and 4 bytes, 313 in all. With a limit of 312, 309 are out and
    // 3 are left, so the 4 of "tail" are refused whole. The 300 bytes also exceed out_printf's
    // 256-byte buffer and take its second formatting path.
    const struct {
        const char* shows;
        uint64_t limit;
        std::string expected;
        bool stopped;
    } cases[] = {
        {"no limit", 0, "abcdef-7-" + std::string(300, 'x') + "tail", false},
        {"exactly the limit", 313, "abcdef-7-" + std::string(300, 'x') + "tail", false},
        {"the last write would pass it", 312, "abcdef-7-" + std::string(300, 'x'), true},
        {"a long formatted text would pass it", 100, "abcdef-7-", true},
        {"the first write would pass it", 2, "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shows);
        // Closes the stream of the fixture or of the previous case; the limit is set after this
        // pair because TearDown clears it.
        TearDown();
        SetUp();
        output_limit = c.limit;
        out_write("abc", 3);
        out_printf("def-%d-", 7);
        out_printf("%s", std::string(300, 'x').c_str());
        out_write("tail", 4);
        EXPECT_EQ(written(), c.expected);
        EXPECT_EQ(output_stopped(), c.stopped);
        EXPECT_EQ(output_written(), c.expected.size());
        // Nothing more goes out once it stopped, not even what would fit.
        if (c.stopped) {
            out_write("", 0);
            out_write("m", 1);
            out_printf("m");
            EXPECT_EQ(written(), c.expected);
        }
    }
}

TEST_F(OutputProgress, StopsAtTheFirstFailedWrite)
{
    // On Linux this device opens normally and fails every write with "no space left", which shows
    // up only when the buffer is flushed.
    FILE* full = fopen("/dev/full", "w");
    if (full == nullptr)
        GTEST_SKIP() << "no /dev/full";
    fclose(out_stream);
    out_stream = full;
    setvbuf(full, nullptr, _IOFBF, 4096);
    const std::string block(1000, 'x');
    int writes = 0;
    // The cap of 100 ends the loop even if the failure is never noticed.
    while (!output_stopped() && writes < 100) {
        out_write(block.data(), block.size());
        ++writes;
    }
    EXPECT_TRUE(output_stopped());
    // Five blocks make 5000 bytes, more than the 4096 of the buffer, so a flush has to happen by
    // the fifth write.
    EXPECT_LE(writes, 5) << "the first flush of the 4 KiB buffer fails";
    reset_run_state();
    EXPECT_FALSE(output_stopped());
    EXPECT_EQ(output_written(), 0u);
}

}
