// The bytes of an open file descriptor as a score_source, from where the
// descriptor stands, for the programs that read a file or standard input
// into a score.
//
// A regular file is passed over by seeking: a track padded with a gigabyte
// after its end costs nothing to read. A pipe or a device is passed over by
// reading, so every byte it gives counts towards `read_limit`, which keeps
// an endless one (/dev/zero behind a valid header) from running for ever.
// The descriptor stays the caller's, open.
#pragma once

#include <cstddef>
#include <cstdint>

#include "score/score.h"

class descriptor_source : public score_source {
public:
    explicit descriptor_source(int fd, uint64_t read_limit = UINT64_MAX);

    size_t read(uint8_t* into, size_t size) override;
    uint64_t skip(uint64_t size) override;
    uint64_t size_left() override;

    // Why the source stopped before the end, once it has: the errno of a
    // failed read (0 when none failed), and whether more than `read_limit`
    // bytes were asked for.
    int error() const { return error_; }
    bool over_limit() const { return over_limit_; }
    // The bytes read (not those passed over by seeking).
    uint64_t bytes_read() const { return read_; }

private:
    const int fd_;
    const uint64_t limit_;
    bool seekable_ = false;
    bool ended_ = false;
    int error_ = 0;
    bool over_limit_ = false;
    uint64_t read_ = 0;
};
