// SOURCE_DATE_EPOCH, the reproducible-builds convention: a fixed build time
// that replaces the time of writing, so one tree always packs to one image.
#ifndef ROMWELD_CLI_SOURCE_DATE_EPOCH_H
#define ROMWELD_CLI_SOURCE_DATE_EPOCH_H

#include <cstdint>
#include <optional>

namespace romweld {

// The environment variable's name.
inline constexpr const char* SOURCE_DATE_EPOCH = "SOURCE_DATE_EPOCH";

// Reads text as seconds since 1970: a decimal integer (an optional '-', then
// digits only) within the signed 32-bit range an image can store. Anything
// else, the empty string included, gives no value.
std::optional<std::int32_t> parse_epoch(const char* text);

// The fixed build time from the environment: none when the variable is
// unset; a value that parse_epoch refuses ends the run with
// "SOURCE_DATE_EPOCH: not a valid time.".
std::optional<std::int32_t> source_date_epoch();

}  // namespace romweld

#endif  // ROMWELD_CLI_SOURCE_DATE_EPOCH_H
