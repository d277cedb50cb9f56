// What the local REST services share: the verb frame, settings, declaration lists
// of a period and period texts.
#pragma once

#include <nlohmann/json.hpp>

#include <exception>
#include <string>

#include "frame/method_frame.h"
#include "ktrx/declare_info.h"
#include "ktrx/restful.h"

namespace ktrx {

// Runs a verb's work inside its frame: entry and exit logged under `qualified`
// ("<Class>.<Verb>"), an exception logged as "[qualified]" + message and answered
// 500 with `answered` (the qualified name unless given) + message.
template <class F>
void RunVerb(const std::string& qualified, IRestfulResponse* response, F body, const std::string& answered = {}) {
  RunFrame({.method = qualified}, body, [&](const std::string& text) {
    response->AnswerMessage(500, (answered.empty() ? qualified : answered) + text);
  });
}

// A value of the system configuration (the default when absent).
std::string SysConfigValue(const std::string& section, const std::string& key, const std::string& def = {});
// A value of the user configuration (not per company).
std::string UserConfigValue(const std::string& section, const std::string& key, const std::string& def = {});

// The declarations of every company for a period: the application context's own
// list when it holds that period, otherwise a new list read from the business
// database. Throws when the database cannot be read.
ComPtr<ITaxDeclareInfoList> DeclareListOfPeriod(const std::string& period);

// True for a period "yyyyMM" (month 01-12) or a year "yyyy".
bool IsPeriodText(const std::string& text);

// A period parameter of a batch page: false after answering 400 "缺少<name>参数！"
// when it is empty, or "<name>参数不是有效的所属期[<value>]！" when it is no period.
bool CheckPeriodParam(const std::string& value, const std::string& name, IRestfulResponse* response);

// Answers status with a JSON value made through the host's JSON service.
void AnswerJsonValue(IRestfulResponse* response, int32_t status, const nlohmann::ordered_json& value);

// Answers status with text, a JSON value written by util/json_text.h's writer:
// handed over as it stands where the response takes such text, else through the
// host's JSON service. text may be taken (left empty).
void AnswerWrittenJson(IRestfulResponse* response, int32_t status, std::string& text);

// The environment's clock as whole milliseconds since 1970-01-01 00:00:00 UTC.
std::string EpochMillisText();

// The host's platform-manager parameter text with one entry.
std::string NewParamText(const std::string& name, const std::string& value);

}  // namespace ktrx
