#pragma once
// Reading a worker's command line: options as "--name value" or "--name=value", in any
// order; flags take no value. Each worker keeps its own options, help and exit statuses.
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kivotos {

struct OptionSpec {
    std::string_view name;  // "--clients"
    bool takes_value = false;
    bool required = false;
    std::string_view value_name;  // shown by the help, for options that take a value
    std::string_view help;        // may be empty
};

// What the command line asked for: the help, or the first error met (empty when none).
struct CommandLineRead {
    bool help = false;
    std::string error;
};

// Stores one option's value (empty for a flag); an error text refuses it.
using TakeOption =
    std::function<std::optional<std::string>(const OptionSpec& option, const std::string& value)>;

// Reads `args` in order and hands every option to `take`. "-h" or "--help" asks for the
// help. A following argument that is itself an option is not taken as a value (a
// negative number is); "--name=value" gives any value.
CommandLineRead read_command_line(const std::vector<std::string>& args, std::span<const OptionSpec> options,
                                  const TakeOption& take);

}  // namespace kivotos
