#include "app/qt/program_options.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QString>
#include <QStringList>

#include "app/settings_loader.h"
#include "korvane/version.h"
#include "text/error.h"

namespace korvane {
namespace {

constexpr char kProgram[] = "Korvane";

// Options QApplication and QGuiApplication take themselves; they stay out of the help.
constexpr const char* kQtValueOptions[] = {
    "platform",    "platformpluginpath", "platformtheme", "plugin",     "qwindowgeometry",
    "qwindowicon", "qwindowtitle",       "style",         "stylesheet", "display"};
// Kept apart from the options above because those consume a value: were "platform" a switch, the
// "offscreen" of "-platform offscreen" would be refused as a stray argument.
constexpr const char* kQtSwitches[] = {"reverse", "widgetcount", "nograb",
                                       "dograb",  "sync",        "no-sandbox"};
// From here on the arguments belong to the browser engine.
constexpr char kWebEngineArguments[] = "--webEngineArgs";

std::string Usage() { return std::string("Usage: ") + kProgram + " [options]\n"; }

std::string SettingsAndExitHelp() {
  return "\n" + SettingsHelp() +
         "\nExit status:\n"
         "  0   the program ended normally\n"
         "  " +
         std::to_string(kCommandLineRefused) + "   the command line or a setting was refused\n" +
         "  " + std::to_string(kEndedOnBug) +
         "  the program ended on a fault of its own (written to korvane.log in the data\n"
         "      folder)\n";
}

// Starts from a fresh result, so nothing parsed before the refusal reaches the caller. The reason
// "unexpected argument 9212" becomes "Korvane: unexpected argument 9212", followed by the usage
// and the hint.
ParsedCommandLine Refuse(const std::string& reason) {
  ParsedCommandLine out;
  out.action = ParsedCommandLine::Action::kRefuse;
  out.text = std::string(kProgram) + ": " + reason + "\n" + Usage() + "Try '" + kProgram +
             " --help' for more information.\n";
  return out;
}

}  // namespace

ParsedCommandLine ParseProgramCommandLine(const std::vector<std::string>& arguments,
                                          const std::map<std::string, std::string>& environment) {
  QCommandLineParser parser;
  // Makes "-platform" one long option, as Qt's own options are commonly written, and not a cluster
  // of single letters.
  parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
  parser.setApplicationDescription(
      "Looks up the name and the category path of a Pinduoduo goods, from the address of its\n"
      "page or from a catID, in a window.");
  const QCommandLineOption help(QStringList{"h", "help"}, "Show this help and exit.");
  const QCommandLineOption version("version", "Show the version and exit.");
  const QCommandLineOption set("set", "Set a setting (repeatable); see Settings below.",
                               "Name=Value");
  const QCommandLineOption lookup(
      "lookup",
      "Once the window shows, type TEXT into the input box, look it up and print the result "
      "(repeatable).",
      "TEXT");
  const QCommandLineOption exitAfter("exit-after-lookups", "Close the program after the lookups.");
  parser.addOptions({help, version, set, lookup, exitAfter});
  for (const char* name : kQtValueOptions) {
    QCommandLineOption option(name, "", "value");
    option.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOption(option);
  }
  for (const char* name : kQtSwitches) {
    QCommandLineOption option(name);
    option.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOption(option);
  }

  QStringList ours;
  for (const std::string& argument : arguments) {
    // What follows the marker is not parsed at all, so the engine's switches need no entry in the
    // tables above.
    if (argument == kWebEngineArguments) break;
    ours << QString::fromStdString(argument);
  }
  // The parser takes the first item for the program name and expects at least that one.
  if (ours.isEmpty()) ours << kProgram;
  // parse() reports errors through its return value, where process() would print and end the
  // program itself. A syntax error is refused even when --help is also given.
  if (!parser.parse(ours)) return Refuse(parser.errorText().toStdString());
  if (!parser.positionalArguments().isEmpty()) {
    return Refuse("unexpected argument " + parser.positionalArguments().constFirst().toStdString());
  }

  ParsedCommandLine out;
  // Comes before the settings are loaded, so a bad --set value does not keep the user from the
  // help.
  if (parser.isSet(help)) {
    out.action = ParsedCommandLine::Action::kShowHelp;
    // Without a QCoreApplication the parser cannot know the program's name.
    QString text = parser.helpText();
    text.replace("<executable_name>", kProgram);
    out.text = text.toStdString() + SettingsAndExitHelp();
    return out;
  }
  if (parser.isSet(version)) {
    out.action = ParsedCommandLine::Action::kShowVersion;
    out.text = std::string(kProgram) + " " + kVersion + "\n";
    return out;
  }

  // LoadSettings reads an argument list, so each value goes back in as a "--set", "Name=Value"
  // pair, whichever way it was written. The order is kept, because a later assignment to the same
  // setting wins.
  std::vector<std::string> setOptions;
  for (const QString& value : parser.values(set)) {
    setOptions.insert(setOptions.end(), {"--set", value.toStdString()});
  }
  try {
    out.options.settings = LoadSettings(setOptions, environment);
  } catch (const Error& error) {
    return Refuse(error.what());
  }
  for (const QString& value : parser.values(lookup)) {
    out.options.lookups.push_back(value.toStdString());
  }
  out.options.exitAfterLookups = parser.isSet(exitAfter);
  out.warnings = UnknownVariableWarnings(environment);
  return out;
}

}  // namespace korvane
