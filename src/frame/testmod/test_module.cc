// Services of a test module: the frame's sources plus these classes, loaded by
// the tests through the same three exports the real module has.
#include <stdexcept>
#include <string>

#include "frame/registry.h"
#include "frame/server_object.h"
#include "testmod/test_module.h"

namespace ktrx::testmod {
namespace {

std::string g_trace;

class TEchoFirst : public Implements<TServerObject, IEcho> {
 public:
  using Implements::Implements;
  void Echo(std::string& text) override { text = "first:" + ServerName(); }
  void Trace(std::string& text) override { text = g_trace; }
};

class TEchoSecond : public Implements<TServerObject, IEcho> {
 public:
  using Implements::Implements;
  void Echo(std::string& text) override { text = "second:" + ServerName(); }
  void Trace(std::string& text) override { text = g_trace; }
};

void InitOne() { g_trace += "i1"; }
void InitRaises() { throw std::runtime_error("boom"); }
void InitReRegisters() {
  g_trace += "i3";
  RegisterServerObjectClass("Echo.svr", ServerClassOf<TEchoSecond>());
}
void FinalOne() { g_trace += "f1"; }
void FinalRaises() { throw std::runtime_error("bang"); }
void FinalThree() { g_trace += "f3"; }

struct Setup {
  Setup() {
    RegisterServerObjectClass("Echo.svr", ServerClassOf<TEchoFirst>());
    RegisterServerObjectClass("", ServerClassOf<TEchoFirst>());  // ignored
    AddServiceInitProc(InitOne);
    AddServiceInitProc(InitOne);  // already listed: ignored
    AddServiceInitProc(nullptr);  // ignored
    AddServiceInitProc(InitRaises);
    AddServiceInitProc(InitReRegisters);
    AddServiceFinalProc(FinalOne);
    AddServiceFinalProc(FinalRaises);
    AddServiceFinalProc(FinalThree);
  }
} g_setup;

}  // namespace
}  // namespace ktrx::testmod
