// The host's JSON values: ISuperObject over nlohmann::ordered_json (member order
// kept), shared by the JSON service, the REST request objects and the bridge.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "ktrx/com.h"
#include "ktrx/host/so_service.h"

namespace ktrx::host {

using Json = nlohmann::ordered_json;

// A new document holding value.
ComPtr<ISuperObject> NewSuperObject(Json value);
// A new document whose value is compactAsciiJson, a text as CompactJson writes it
// (valid, compact, ASCII only); the tree is built on the first read.
ComPtr<ISuperObject> NewSuperObjectFromText(std::string compactAsciiJson);
// A new document holding a copy of what value holds (an object on nil); a text
// not yet read is copied as text.
ComPtr<ISuperObject> SnapshotOf(ISuperObject* value);
// CompactJson of what value holds ("null" for nil), without copying the value.
std::string CompactJsonOf(ISuperObject* value);
// The same appended to out.
void AppendCompactJsonOf(std::string& out, ISuperObject* value);
// A copy of what value holds; null for nil. Values of another implementation are
// read back through their JSON text.
Json JsonOf(ISuperObject* value);
// Compact JSON text with every non-ASCII character escaped as \uXXXX (invalid
// UTF-8 is replaced, never thrown on).
std::string CompactJson(const Json& value);
// A value as text: a text as it is, null as "", anything else its compact JSON.
std::string JsonAsText(const Json& value);
// The host's JSON service object.
ComPtr<ISOService> HostSOService();

}  // namespace ktrx::host
