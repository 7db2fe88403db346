// Encoding files on worker threads, so that the packer can read the next
// files of a directory while earlier ones are still being compressed. The
// packer stays in charge of order: it opens, reports and writes every file
// in turn; only the encoding runs elsewhere, and its result depends on the
// bytes alone, so the image is the same whatever the number of workers.
#ifndef ROMWELD_COMPRESS_ENCODING_WORKERS_H
#define ROMWELD_COMPRESS_ENCODING_WORKERS_H

#include <cstdint>
#include <future>
#include <memory>
#include <vector>

#include "compress/compression.h"

namespace romweld {

// The number of worker threads: by default one per processor, none on a
// single processor (files are then encoded in turn). Set it before the
// first encoding starts; 0 turns them off.
unsigned encoding_workers();
void set_encoding_workers(unsigned count);

// A file's bytes being encoded by a worker.
class encoding_job {
public:
    // Queues contents, which must fit a stream, for the next free worker.
    encoding_job(std::vector<std::uint8_t> contents, compression_method method);

    const std::vector<std::uint8_t>& contents() const { return *contents_; }

    // Waits for the worker; call once.
    stored_contents result() { return result_.get(); }

private:
    std::shared_ptr<const std::vector<std::uint8_t>> contents_;
    std::future<stored_contents> result_;
};

}  // namespace romweld

#endif  // ROMWELD_COMPRESS_ENCODING_WORKERS_H
