#include "cli/ArgParser.h"

#include <getopt.h>

#include <cstdlib>
#include <cstring>

bool ParsedCli::Has(const std::string& name) const {
    for (const auto& g : given)
        if (g.first == name) return true;
    return false;
}

std::vector<std::string> ParsedCli::Values(const std::string& name) const {
    for (const auto& g : given)
        if (g.first == name) return g.second;
    return {};
}

std::string ParsedCli::Value(const std::string& name, const std::string& fallback) const {
    const std::vector<std::string> v = Values(name);
    return v.empty() ? fallback : v.front();
}

bool ParseCli(const char* command, const CliArgs& args, const std::vector<CliOption>& options,
              ParsedCli* parsed, std::FILE* err) {
    *parsed = ParsedCli();
    // getopt_long works on a writable argv; the first word only names the program.
    std::vector<std::string> words;
    words.push_back(std::string("tessaril-cli ") + command);
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    const int argc = static_cast<int>(words.size());

    std::vector<option> table;
    for (size_t i = 0; i < options.size(); ++i)
        table.push_back({options[i].name, options[i].values > 0 ? required_argument : no_argument,
                         nullptr, static_cast<int>(256 + i)});
    table.push_back({nullptr, 0, nullptr, 0});

    const auto fail = [&](const std::string& what) {
        std::fprintf(err, "tessaril-cli %s: %s\n", command, what.c_str());
        return false;
    };
    // "-": positional words come back in order (code 1), so no word is moved about and an
    // option's further values can be taken from the words that follow it. ":": a missing
    // value is told apart from an unknown option.
    optind = 0;  // a fresh scan (glibc), also when a test parses twice in one process
    opterr = 0;
    for (;;) {
        int index = -1;
        const int code = getopt_long(argc, argv.data(), "-:", table.data(), &index);
        if (code == -1) break;
        if (code == 1) {
            parsed->positional.emplace_back(optarg);
            continue;
        }
        const char* word = argv[optind - 1];
        if (code == '?') {
            if (optopt >= 256)
                return fail(std::string("option --") +
                            options[static_cast<size_t>(optopt - 256)].name + " takes no value");
            if (optopt != 0)
                return fail(std::string("unknown option -") + static_cast<char>(optopt));
            std::string name = word;
            name = name.substr(0, name.find('='));
            return fail("unknown option " + name);
        }
        if (code == ':') {
            std::string name = word;
            return fail("option " + name.substr(0, name.find('=')) + " needs a value");
        }
        const CliOption& o = options[static_cast<size_t>(code - 256)];
        // A switch said twice is said once; a value given twice is a contradiction.
        if (!o.repeatable && o.values > 0 && parsed->Has(o.name))
            return fail(std::string("option --") + o.name + " is given more than once");
        std::vector<std::string> values;
        if (o.values > 0) values.emplace_back(optarg);
        for (int k = 1; k < o.values; ++k) {
            if (optind >= argc)
                return fail(std::string("option --") + o.name + " needs " +
                            std::to_string(o.values) + " values");
            values.emplace_back(argv[optind++]);
        }
        parsed->given.emplace_back(o.name, std::move(values));
    }
    // Words after "--" are positional.
    for (int i = optind; i < argc; ++i) parsed->positional.emplace_back(argv[i]);
    return true;
}

bool ParseNumberInRange(const std::string& text, long lowest, long highest, long* value) {
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || v < lowest || v > highest) return false;
    *value = v;
    return true;
}

int CliUsageError(const char* usage, std::FILE* err) {
    std::fputs(usage, err);
    return 2;
}

std::FILE* QuietSink() {
    static std::FILE* sink = std::fopen("/dev/null", "w");
    return sink != nullptr ? sink : stdout;
}
