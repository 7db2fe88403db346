// romweld-ls's three jobs on a loaded image: list, check, extract.
#ifndef ROMWELD_INSPECT_INSPECT_H
#define ROMWELD_INSPECT_INSPECT_H

#include <cstdint>
#include <string>
#include <vector>

#include "inspect/image_walk.h"

namespace romweld {

// Reads a whole image file; on failure prints a message and returns false.
// A FIFO or device is refused without being waited on.
bool load_image(const std::string& path, std::vector<std::uint8_t>& image);

enum class listing_format { text, json };

// Prints the subtree at path (the whole tree for "") like ls -l, or as JSON.
// Returns the exit status.
int list_image(const std::string& image_path, const std::vector<std::uint8_t>& image, const std::string& path,
               listing_format format = listing_format::text);

// Checks every invariant; prints the first violation. Returns the exit status.
int check_image_file(const std::string& image_path, const std::vector<std::uint8_t>& image);

// Recreates the tree under directory, with contents (decoded, or with raw
// as the streams stored) and last-write times,
// never writing outside it. Without force nothing already there is changed;
// with force an existing file (or link, FIFO, device) is removed and created
// anew, never written through. Entries the host cannot hold under their own
// name are refused one by one. Returns the exit status.
int extract_image(const std::string& image_path, const std::vector<std::uint8_t>& image, const std::string& directory,
                  bool force, bool raw = false);

// Shared by the commands above: "romweld-ls: subject: text" on standard
// error, with the subject escaped for a terminal; a violation as
// "romweld-ls: image: offset 0x..: text" (returns 1); and mounting the file
// system an image is read by, or saying why none was found.
void print_error(const std::string& subject, const std::string& text);
int report_violation(const std::string& image_path, const violation& problem);
bool mount_or_report(const std::string& image_path, const std::vector<std::uint8_t>& image, romweld_fs& fs);

}  // namespace romweld

#endif
