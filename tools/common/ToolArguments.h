#pragma once
// A development tool's command line, read before any application object or display exists, so that --help,
// --version and a bad argument end the tool at once with nothing started: help and version print to
// standard output with status 0, a bad argument is named in one line on standard error with status 2.
#include <QCommandLineParser>
#include <QString>
#include <optional>

namespace kestrove {

class ToolArguments {
public:
    // `tool` names the program in the texts; `cli` holds the tool's own options (help and version are added).
    ToolArguments(const char* tool, QCommandLineParser& cli);

    // Reads argv. An answer means the tool is done: it ends with that status.
    std::optional<int> read(int argc, char** argv, bool positional = false);

    // The value of option `name` as a number from `low` to `high` (its default when not given); a value that
    // is no such number is refused, which `refused()` then tells.
    double number(const char* name, double low, double high);
    int whole(const char* name, int low, int high);
    // `text` as a number from `low` to `high`, for values inside other values (NAME@SECONDS); refuses as
    // above, naming `name` and the whole value `given`.
    std::optional<double> numberIn(const QString& text, const char* name, const QString& given, double low,
                                   double high);

    // Says that `value` of --`name` is not `wanted`, and marks the arguments refused.
    void refuse(const char* name, const QString& value, const QString& wanted);
    // Says `message` and marks the arguments refused.
    void refuse(const QString& message);
    // Whether any value was refused; the first refusal was printed.
    bool refused() const { return refused_; }

    static constexpr int badArguments = 2;

private:
    const char* tool_;
    QCommandLineParser& cli_;
    bool refused_ = false;
};

} // namespace kestrove
