// SPDX-License-Identifier: MIT
// `quelmar settings`: the library's settings dialog, through the manager's
// IConfigurable, or the artist/title settings shown and changed in place.
#include <cstdio>

#include "CommandLine.h"
#include "Host.h"
#include "ToolPlatform.h"

namespace quelmar::tool {

namespace {

const char kHelp[] =
    "Without options, opens the settings dialog: the components by kind, the\n"
    "decoder order, each component's configuration and about box, and where\n"
    "artist and title come from. Changes are kept in the user's settings when the\n"
    "dialog is closed with its Close button. --show prints, and --source and\n"
    "--format change, where artist and title come from, without a dialog.\n";

const char* const kSourceNames[] = {"auto", "tags", "name"};
const char* const kFormatNames[] = {"artist-title", "title-artist"};

// The stored artist/title settings; absent values are the manager's defaults (0).
struct ArtistTitle {
    uint32_t source = 0;
    uint32_t format = 0;
};

ArtistTitle ReadArtistTitle(IStoredSettings* stored) {
    ArtistTitle settings;
    stored->ReadSetting(kSettingArtistTitleSource, &settings.source);
    stored->ReadSetting(kSettingArtistTitleFormat, &settings.format);
    return settings;
}

bool WriteArtistTitle(IStoredSettings* stored, const ArtistTitle& settings) {
    return stored->WriteSetting(kSettingArtistTitleSource, settings.source) &&
           stored->WriteSetting(kSettingArtistTitleFormat, settings.format);
}

// The index of `name` in `names`, or -1.
template <size_t N>
int IndexOf(const char* const (&names)[N], const std::string& name) {
    for (size_t i = 0; i < N; ++i)
        if (name == names[i]) return static_cast<int>(i);
    return -1;
}

void ShowArtistTitle(const Host& host, const ArtistTitle& settings) {
    // Values outside the choices act as "tags" and "title-artist" when a source
    // is read; the dialog shows them as no choice.
    const char* source = settings.source < 3 ? kSourceNames[settings.source] : "tags (not set)";
    const char* format = settings.format < 2 ? kFormatNames[settings.format] : "title-artist (not set)";
    std::fprintf(Out(), "Artist/title source:  %s\n", source);
    std::fprintf(Out(), "File name format:     %s\n", format);
    std::fprintf(Out(), "Kept in:              %s, key %s\n", host.StoreLocation().c_str(), host.SettingsKey().c_str());
}

// `source` and `format` are names from the lists above, or empty to keep.
int ChangeArtistTitle(const Host& host, IStoredSettings* stored, const std::string& source,
                      const std::string& format) {
    ArtistTitle settings = ReadArtistTitle(stored);
    if (!source.empty()) settings.source = static_cast<uint32_t>(IndexOf(kSourceNames, source));
    if (!format.empty()) settings.format = static_cast<uint32_t>(IndexOf(kFormatNames, format));
    if (!WriteArtistTitle(stored, settings)) {
        std::fprintf(stderr, "quelmar settings: the settings could not be written\n");
        return kExitFailed;
    }
    ShowArtistTitle(host, settings);
    return kExitOk;
}

}  // namespace

int SettingsCommand(const std::vector<std::string>& args, Context& context) {
    auto parser = CommandParser("settings", kHelp, context);
    bool show = false;
    std::string source, format;
    parser->add_flag("--show", show, "print where artist and title come from");
    parser->add_option("--source", source,
                       "auto: the file's tags, with the file name filling what they lack; "
                       "tags: always the file's tags; name: always the file name")
        ->check(CLI::IsMember({kSourceNames[0], kSourceNames[1], kSourceNames[2]}));
    parser->add_option("--format", format,
                       "how a file name is laid out: \"Artist - Title\" (artist-title) or "
                       "\"Title - Artist\" (title-artist)")
        ->check(CLI::IsMember({kFormatNames[0], kFormatNames[1]}));
    if (const int status = Parse(*parser, args); status >= 0) return status;
    std::string problem;
    Host host;
    // The manager reads these settings when it starts and writes them back when it
    // finishes, so they are changed here while the manager is not initialized.
    if (!source.empty() || !format.empty() || show) {
        Ptr<IStoredSettings> stored;
        if (host.Connect(&problem)) stored = host.StoredSettings();
        if (!stored) {
            if (problem.empty()) problem = "the settings cannot be reached";
            std::fprintf(stderr, "quelmar: %s\n", problem.c_str());
            return kExitFailed;
        }
        if (!source.empty() || !format.empty()) return ChangeArtistTitle(host, stored.Get(), source, format);
        ShowArtistTitle(host, ReadArtistTitle(stored.Get()));
        return kExitOk;
    }
    if (!host.Start(context.pluginFolder, &problem)) {
        std::fprintf(stderr, "quelmar: %s\n", problem.c_str());
        return kExitFailed;
    }
    auto orderKeys = [&host] {
        std::vector<std::string> keys;
        for (const Ptr<IComponent>& decoder : host.Decoders()) keys.push_back(host.OrderKey(decoder.Get()));
        return keys;
    };
    const std::vector<std::string> orderBefore = orderKeys();
    auto configurable = Query<IConfigurable>(host.Manager());
    if (!configurable || !configurable->Configure()) {
        // The dialog hands the decoder order over as it changes, whatever button
        // closes it; the manager keeps it when it finishes.
        if (configurable && orderKeys() != orderBefore) {
            std::fprintf(stderr,
                         "quelmar settings: the settings dialog was not closed with Close; the decoder order "
                         "was changed and is kept, nothing else was changed\n");
            host.Stop();
        } else {
            std::fprintf(stderr,
                         "quelmar settings: the settings dialog could not be shown or was not closed with Close; "
                         "nothing was changed\n");
        }
        return kExitFailed;
    }
    return host.Stop() ? kExitOk : kExitFailed;
}

}  // namespace quelmar::tool
