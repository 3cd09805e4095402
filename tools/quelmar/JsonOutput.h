// SPDX-License-Identifier: MIT
// The JSON documents of `list --json`, `order --json` and `info --json`, whose
// shape docs/cli-json.md describes. Every document is one object with
// "format": "quelmar/1"; fields are only ever added to it.
#ifndef QUELMAR_TOOLS_QUELMAR_JSONOUTPUT_H
#define QUELMAR_TOOLS_QUELMAR_JSONOUTPUT_H

#include <nlohmann/json.hpp>

#include "Explanation.h"
#include "Host.h"
#include "ScanReport.h"

namespace quelmar::tool {

using Json = nlohmann::ordered_json;

// A new document with its "format" field.
Json JsonDocument();

// name, vendor, module, guid (null without an identity), order_key.
Json ComponentJson(const Host& host, IComponent* component);
Json LoadReportJson(const LoadReportData& report);
Json ExplanationJson(const Explanation& explanation);
// sample_rate, bits_per_sample, channels.
Json FormatJson(const AudioFormat& format);

// Prints the document on standard output, indented, with a final newline.
// Texts that are not UTF-8 have their invalid bytes replaced.
void PrintJson(const Json& document);

}  // namespace quelmar::tool

#endif
