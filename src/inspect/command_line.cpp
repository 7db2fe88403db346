/*
 * Splits argv into inspect_arguments the way getopt_long does. reader walks the words left to
 * right with next_ as its cursor and sends each option word to read_long or read_short_bundle.
 * Those find the option in OPTIONS and pass it, with any argument, to apply. An option that takes
 * an argument may consume the following word by advancing next_. Reading stops at the first help,
 * version or error, so nothing after it is looked at.
 */
#include "inspect/command_line.h"

#include <cstring>
#include <string_view>

namespace romweld {

namespace {

// One row per option; takes_argument decides whether read_long and read_short_bundle look for a
// value.
struct option_spec {
    char short_name;
    const char* long_name;
    bool takes_argument;
};

constexpr option_spec OPTIONS[] = {
    {'c', "check", false}, {'s', "sizes", false}, {'j', "json", false}, {'x', "extract", true},
    {'f', "force", false}, {'r', "raw", false},   {'h', "help", false}, {'V', "version", false},
};

const option_spec* by_short_name(char c) {
    for (const option_spec& spec : OPTIONS)
        if (spec.short_name == c) return &spec;
    return nullptr;
}

// The long option that name is the whole of or a prefix of; every long
// option starts with its own letter, so a prefix is never ambiguous.
const option_spec* by_long_name(std::string_view name) {
    // Returns the first row whose long name begins with name; an empty name, as from "--=x",
    // matches nothing.
    for (const option_spec& spec : OPTIONS)
        if (!name.empty() && std::string_view(spec.long_name).substr(0, name.size()) == name) return &spec;
    return nullptr;
}

class reader {
public:
    reader(int argc, const char* const* argv) : argc_(argc), argv_(argv) {}

    inspect_arguments read() {
        bool options_ended = false;
        // next_ starts past the program name, and the loop ends as soon as apply or fail changes
        // what from run. So with "-h --bad", help wins and --bad is never read.
        for (next_ = 1; next_ < argc_ && result_.what == inspect_arguments::action::run;) {
            const char* word = argv_[next_++];
            // A lone "-" is an operand, as is every word after "--".
            if (options_ended || word[0] != '-' || word[1] == '\0')
                result_.operands.push_back(word);
            else if (std::strcmp(word, "--") == 0)
                options_ended = true;
            else if (word[1] == '-')
                read_long(word + 2);
            else
                read_short_bundle(word + 1);
        }
        return result_;
    }

private:
    void fail(std::string text) {
        result_.what = inspect_arguments::action::usage_error;
        result_.error = "romweld-ls: " + std::move(text);
    }

    void read_long(const char* text) {
        std::string_view word(text);
        std::size_t equals = word.find('=');
        std::string_view name = word.substr(0, equals);
        const option_spec* spec = by_long_name(name);
        if (spec == nullptr) return fail("unrecognized option '--" + std::string(word) + "'");
        // "--extract=" gives an empty argument, not a missing one.
        const char* argument = equals == std::string_view::npos ? nullptr : text + equals + 1;
        if (!spec->takes_argument && argument != nullptr)
            return fail("option '--" + std::string(spec->long_name) + "' doesn't allow an argument");
        if (spec->takes_argument && argument == nullptr) {
            // The next word is taken whatever it looks like, so "--extract -j" extracts to "-j".
            if (next_ >= argc_) return fail("option '--" + std::string(spec->long_name) + "' requires an argument");
            argument = argv_[next_++];
        }
        apply(*spec, argument);
    }

    void read_short_bundle(const char* text) {
        // Each letter is one option until one takes an argument: "-jcxDIR" sets json and check and
        // extracts to DIR. The loop also ends once an option such as -h changes what.
        for (const char* at = text; *at != '\0' && result_.what == inspect_arguments::action::run; ++at) {
            const option_spec* spec = by_short_name(*at);
            if (spec == nullptr) return fail(std::string("invalid option -- '") + *at + "'");
            if (!spec->takes_argument) {
                apply(*spec, nullptr);
                continue;
            }
            // The rest of the word is the argument, else the next word is.
            if (at[1] != '\0') return apply(*spec, at + 1);
            if (next_ >= argc_) return fail(std::string("option requires an argument -- '") + *at + "'");
            return apply(*spec, argv_[next_++]);
        }
    }

    void apply(const option_spec& spec, const char* argument) {
        switch (spec.short_name) {
            case 'c': result_.check = true; break;
            case 's': result_.sizes = true; break;
            case 'j': result_.json = true; break;
            // A later -x replaces an earlier one.
            case 'x': result_.extract_to = argument; break;
            case 'f': result_.force = true; break;
            case 'r': result_.raw = true; break;
            case 'h': result_.what = inspect_arguments::action::help; break;
            case 'V': result_.what = inspect_arguments::action::version; break;
        }
    }

    int argc_;
    const char* const* argv_;
    int next_ = 1;
    inspect_arguments result_;
};

}  // namespace

inspect_arguments read_inspect_arguments(int argc, const char* const* argv) { return reader(argc, argv).read(); }

}  // namespace romweld
