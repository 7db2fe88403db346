// Glob patterns over paths relative to the packed root, shared by the options
// that pick entries by name (-x excludes, -z chooses an encoding).
//
// A path is its components joined with '/', with no leading '/'; a pattern is
// written the same way. Matching is on bytes and case-sensitive:
//   '*'      any run of bytes within one component (never '/')
//   '?'      one byte other than '/'
//   '[...]'  one byte of a set: single bytes and ranges such as 'a-z'; a '!'
//            or '^' right after '[' negates it; a ']' right after '[' (or
//            after the negation) and a '-' first or last stand for themselves
//   '**'     as a whole component: any number of components, none included,
//            so '**' matches every path, '**/*.map' both a.map and x/y/a.map,
//            and 'a/**/b' both a/b and a/x/y/b. A trailing '/**' needs at
//            least one component: 'gfx/**' matches everything below gfx but
//            not gfx itself. '**' inside a longer component acts as '*'.
// Every other byte stands for itself; there is no escape character (use a set
// such as '[*]' for a literal '*'). A leading '.' is not special: '*' matches
// .DS_Store.
//
// Matching takes time bounded by the product of the pattern's and the path's
// lengths: a mismatch after a '*' resumes from the last '*' alone, never from
// every earlier one, so patterns like '*a*a*a*a*b' cannot blow up.
#ifndef ROMWELD_PATTERN_PATH_PATTERN_H
#define ROMWELD_PATTERN_PATH_PATTERN_H

#include <string_view>

namespace romweld {

// Why a pattern is malformed, or nullptr when it is sound: a short phrase
// with no final period, for the caller to put after the option and pattern.
// Malformed are the empty pattern, an empty component (a '/' at the start or
// the end, or two together), a '[' with no closing ']' in its component and a
// range whose bounds are reversed.
const char* pattern_error(std::string_view pattern);

// Whether a path relative to the root ('/'-joined components, no leading '/')
// matches. A malformed pattern matches nothing.
bool path_matches(std::string_view pattern, std::string_view path);

}  // namespace romweld

#endif  // ROMWELD_PATTERN_PATH_PATTERN_H
