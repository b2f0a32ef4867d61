#pragma once
// Loading the system's font configuration (every configuration file parsed,
// every font cache read) is the longest single step of the launcher's start,
// and nothing else of the start needs it until the first text is laid out.
// It is therefore begun on a thread of its own as the program starts, beside
// the application object, the settings and the database connection.

namespace keldan {

// Begins loading the font configuration; the first thing main() does.
void startFontConfigurationLoad();

// Waits until a load begun by startFontConfigurationLoad() has ended, so that
// the first text laid out does not load the configuration a second time.
// Returns at once when no load was begun.
void waitForFontConfiguration();

} // namespace keldan
