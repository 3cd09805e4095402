// SPDX-License-Identifier: MIT
#include "JsonOutput.h"

#include <cstdio>

#include "ToolPlatform.h"

namespace quelmar::tool {

namespace {

// Marks an absent text as JSON null, so a reader can tell "no value" from a real one; the key
// itself is still written.
Json TextOrNull(const std::string& text) { return text.empty() ? Json(nullptr) : Json(text); }

}  // namespace

Json JsonDocument() {
    Json document = Json::object();
    document["format"] = "quelmar/1";
    return document;
}

Json ComponentJson(const Host& host, IComponent* component) {
    Json entry = Json::object();
    // A null name becomes "", so "name" is a string in every entry, while module and guid turn
    // null when empty.
    const char* name = component->GetName();
    entry["name"] = name ? name : "";
    entry["vendor"] = Host::Vendor(component);
    entry["module"] = TextOrNull(host.ModuleOf(component));
    entry["guid"] = TextOrNull(Host::RegistryGuid(component));
    entry["order_key"] = host.OrderKey(component);
    return entry;
}

// Builds the tree from the inside out: each component is put into its file's array, and each file
// into "files", only once complete, because push_back and assignment here store copies. A file
// without components still gets an empty array.
Json LoadReportJson(const LoadReportData& report) {
    Json result = Json::object();
    result["folder"] = report.folder;
    result["folder_found"] = report.folderFound;
    Json files = Json::array();
    for (const ReportedFile& file : report.files) {
        Json entry = Json::object();
        entry["file"] = file.name;
        entry["step"] = StepId(file.step);
        entry["detail"] = TextOrNull(file.detail);
        Json components = Json::array();
        for (const ReportedStep& component : file.components) {
            Json c = Json::object();
            c["name"] = component.name;
            c["step"] = StepId(component.step);
            c["detail"] = TextOrNull(component.detail);
            components.push_back(c);
        }
        entry["components"] = components;
        files.push_back(entry);
    }
    result["files"] = files;
    return result;
}

Json FormatJson(const AudioFormat& format) {
    Json result = Json::object();
    result["sample_rate"] = format.sampleRate;
    result["bits_per_sample"] = format.bitsPerSample;
    result["channels"] = format.channels;
    return result;
}

Json ExplanationJson(const Explanation& e) {
    Json result = Json::object();
    Json paths = Json::array();
    for (const Explanation::Path& path : e.paths) {
        Json entry = Json::object();
        entry["path"] = path.text;
        entry["kind"] = KindId(path.kind);
        entry["error"] = TextOrNull(path.error);
        paths.push_back(entry);
    }
    result["paths"] = paths;
    Json downloads = Json::array();
    for (const Explanation::Download& d : e.downloads) {
        Json entry = Json::object();
        entry["downloader"] = d.name;
        entry["module"] = TextOrNull(d.module);
        entry["fetched"] = d.fetched;
        entry["local_path"] = TextOrNull(d.localPath);
        entry["error"] = TextOrNull(d.error);
        downloads.push_back(entry);
    }
    result["downloads"] = downloads;
    Json passes = Json::array();
    for (const Explanation::Decoder& d : e.decoders) {
        // Turns the flat decoder list into groups, opening a new one whenever the pass number
        // differs from the last group's. Passes 0, 0, 1 give two groups with two and one decoders;
        // 0, 1, 0 would give three, so equal passes must be adjacent. The empty test comes first
        // because back() needs an element.
        if (passes.empty() || passes.back()["pass"] != d.pass) {
            Json pass = Json::object();
            pass["pass"] = d.pass;
            pass["by"] = d.pass == 0 ? "extension" : "any";
            pass["decoders"] = Json::array();
            passes.push_back(pass);
        }
        Json entry = Json::object();
        entry["name"] = d.name;
        entry["module"] = TextOrNull(d.module);
        entry["verdict"] = VerdictId(d.verdict);
        entry["reason"] = TextOrNull(d.error);
        // Goes through passes.back() because the array holds its own copy of the group object made
        // above.
        passes.back()["decoders"].push_back(entry);
    }
    result["passes"] = passes;
    // The "conversion" key is written either way, with null when there is none to describe.
    if (e.conversion.present) {
        Json conversion = Json::object();
        conversion["source"] = FormatJson(e.conversion.source);
        conversion["target"] = FormatJson(e.conversion.target);
        conversion["needed"] = e.conversion.needed;
        conversion["converter"] = TextOrNull(e.conversion.converter);
        result["conversion"] = conversion;
    } else {
        result["conversion"] = nullptr;
    }
    return result;
}

void PrintJson(const Json& document) {
    // Indents by two spaces and leaves non-ASCII characters unescaped. With the replace handler,
    // invalid UTF-8 becomes U+FFFD; the default handler would throw, and one badly encoded file
    // name would lose the whole document.
    const std::string text = document.dump(2, ' ', false, Json::error_handler_t::replace);
    std::fwrite(text.data(), 1, text.size(), Out());
    std::fputc('\n', Out());
}

}  // namespace quelmar::tool
