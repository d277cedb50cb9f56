// TKTRXSBZTCookie: the per-company declaration-state change flags, in one INI
// file read and written on disk at each call.
#pragma once

#include <mutex>
#include <string>

#include "frame/server_object.h"
#include "ktrx/sbzt.h"

namespace ktrx {

class TKTRXSBZTCookie : public Implements<TServerObject, IKTRXSBZTCookie> {
 public:
  TKTRXSBZTCookie() = default;
  explicit TKTRXSBZTCookie(const std::string& params) : Implements(params) {}

  std::string GetFileName() override;
  bool IsSBZTChanged(const std::string& company) override;
  // Not created here: the first write creates it.
  void SetFileName(const std::string& name) override;
  void SetSBZTChanged(const std::string& company, bool changed) override;

 private:
  std::mutex mu_;
  std::string file_name_;
};

}  // namespace ktrx
