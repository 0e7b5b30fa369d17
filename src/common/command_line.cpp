#include "common/command_line.hpp"

namespace kivotos {
namespace {

const OptionSpec* find_option(std::span<const OptionSpec> options, std::string_view name) {
    for (const auto& option : options)
        if (option.name == name) return &option;
    return nullptr;
}

bool looks_like_option(std::string_view arg) {
    if (!arg.starts_with('-') || arg.size() < 2) return false;
    return !(arg[1] >= '0' && arg[1] <= '9');
}

CommandLineRead failure(std::string message) {
    return {false, std::move(message)};
}

}  // namespace

CommandLineRead read_command_line(const std::vector<std::string>& args, std::span<const OptionSpec> options,
                                  const TakeOption& take) {
    std::vector<const OptionSpec*> given;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "-h" || arg == "--help") return {true, {}};
        if (!arg.starts_with("--")) return failure("unrecognized arguments: " + arg);

        const auto eq = arg.find('=');
        const std::string_view name = std::string_view(arg).substr(0, eq);
        const OptionSpec* option = find_option(options, name);
        if (!option) return failure("unrecognized arguments: " + arg);

        std::string value;
        if (eq != std::string::npos) {
            if (!option->takes_value)
                return failure("argument " + std::string(name) + ": ignored explicit argument '" +
                               arg.substr(eq + 1) + "'");
            value = arg.substr(eq + 1);
        } else if (option->takes_value) {
            if (i + 1 >= args.size() || looks_like_option(args[i + 1]))
                return failure("argument " + std::string(name) + ": expected one argument");
            value = args[++i];
        }
        if (auto error = take(*option, value)) return failure(std::move(*error));
        given.push_back(option);
    }
    std::string missing;
    for (const auto& option : options) {
        if (!option.required) continue;
        bool found = false;
        for (const OptionSpec* g : given) found = found || g == &option;
        if (!found) missing += (missing.empty() ? "" : ", ") + std::string(option.name);
    }
    if (!missing.empty()) return failure("the following arguments are required: " + missing);
    return {};
}

}  // namespace kivotos
