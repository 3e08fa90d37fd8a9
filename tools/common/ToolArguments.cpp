/*
 * Parses a tool's options and turns bad ones into one-line errors. The tool adds its options to
 * the parser, calls read() and stops if that gives a status, then fetches its values and checks
 * refused() before using them. A refused value does not end the program here; it only sets the
 * shared flag.
 */
#include "ToolArguments.h"

#include <cmath>
#include <cstdio>

#ifndef KESTROVE_VERSION
#define KESTROVE_VERSION ""
#endif

namespace kestrove {

// Keeps the pointer and the reference, so both the name and the parser must outlive this object.
ToolArguments::ToolArguments(const char* tool, QCommandLineParser& cli) : tool_(tool), cli_(cli) {
    cli_.addOption({{"h", "help"}, "Show this help and exit."});
    cli_.addOption({"version", "Show the version and exit."});
}

std::optional<int> ToolArguments::read(int argc, char** argv, bool positional) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    // parse() reports failure to the caller, where process() would print and exit by itself.
    if (!cli_.parse(arguments)) {
        const QStringList unknown = cli_.unknownOptionNames();
        QString what = cli_.errorText();
        if (!unknown.isEmpty()) {
            // As given: -x or --long.
            const QString name = unknown.first();
            what = "unknown option " + QString(name.size() == 1 ? "-" : "--") + name;
        }
        std::fprintf(stderr, "%s: %s (--help lists the options)\n", tool_, qPrintable(what));
        return badArguments;
    }
    if (cli_.isSet("help")) {
        QString text = cli_.helpText();
        // Without an application object Qt leaves this placeholder in the usage line.
        text.replace("<executable_name>", tool_);
        std::fputs(qPrintable(text), stdout);
        return 0;
    }
    if (cli_.isSet("version")) {
        std::printf("%s %s\n", tool_, KESTROVE_VERSION);
        return 0;
    }
    if (!positional && !cli_.positionalArguments().isEmpty()) {
        std::fprintf(stderr, "%s: unexpected argument %s (--help lists the options)\n", tool_,
                     qPrintable(cli_.positionalArguments().first()));
        return badArguments;
    }
    return std::nullopt;
}

void ToolArguments::refuse(const char* name, const QString& value, const QString& wanted) {
    // One arg() call fills all three places at once, so a "%1" inside the user's value stays as
    // typed.
    refuse(QString("--%1 wants %2, not \"%3\"").arg(name, wanted, value));
}

void ToolArguments::refuse(const QString& message) {
    if (!refused_) std::fprintf(stderr, "%s: %s (--help lists the options)\n", tool_, qPrintable(message));
    refused_ = true;
}

std::optional<double> ToolArguments::numberIn(const QString& text, const char* name, const QString& given,
                                              double low, double high) {
    bool ok = false;
    const double v = text.toDouble(&ok);
    if (ok && std::isfinite(v) && v >= low && v <= high) return v;
    refuse(name, given, QString("a number from %1 to %2").arg(low).arg(high));
    return std::nullopt;
}

double ToolArguments::number(const char* name, double low, double high) {
    const QString value = cli_.value(name);
    // After a refusal the result is still within range, namely `low`, so only refused() tells it
    // from a real value.
    return numberIn(value, name, value, low, high).value_or(low);
}

int ToolArguments::whole(const char* name, int low, int high) {
    const QString value = cli_.value(name);
    bool ok = false;
    // Fractions such as "2.5" and values too large for an int fail here and are refused like those
    // out of range.
    const int v = value.toInt(&ok);
    if (ok && v >= low && v <= high) return v;
    refuse(name, value, QString("a whole number from %1 to %2").arg(low).arg(high));
    return low;
}

} // namespace kestrove
