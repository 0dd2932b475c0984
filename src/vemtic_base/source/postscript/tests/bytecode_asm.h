#pragma once
// A small assembler for engine tests: builds byte-code words into a table, with labels for the
// relative jump distances that block operators take, and a container fixture that runs it.
#include <cstring>
#include <string>
#include <vector>

#include "engine_fixture.h"
#include "vemtic_engine/PSTab.h"
#include "vemtic_engine/RuntimeContainer.h"
#include "vemtic_engine/ps_callbacks.h"
#include "vemtic_engine/ps_opcodes.h"
#include "vemtic_engine/psd.h"

struct ByteCode {
  CPSTab table{4096};

  int Here() const { return table.GetWordCount(); }
  ByteCode& Op(uint32_t opcode) {
    table.AppendWord(opcode);
    return *this;
  }
  ByteCode& Word(uint32_t word) { return Op(word); }
  ByteCode& Num(int32_t v) {
    table.AppendWordPair(PsOpcode::PUSH_num, static_cast<uint32_t>(v));
    return *this;
  }
  ByteCode& Real(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    table.AppendWordPair(PsOpcode::PUSH_f, bits);
    return *this;
  }
  ByteCode& Bool(bool b) { return Op(b ? PsOpcode::PUSHTRUE : PsOpcode::PUSHFALSE); }
  ByteCode& Str(const char* text) {
    table.AppendWord(PsOpcode::PUSH_s);
    table.AddStringConstant(text, true, true);
    return *this;
  }
  // Pushes a placeholder distance; Patch fills it once the target is known.
  int NumSlot() {
    Num(0);
    return Here() - 1;
  }
  void Patch(int slot, int32_t value) { table.SetWord(slot, static_cast<uint32_t>(value)); }
  // An endless loop, with or without a frame (COPYPAGE) in every pass.
  ByteCode& Forever(bool frames) {
    const int top = Here();
    Op(PsOpcode::LOOP_BEGIN).Num(1).Op(PsOpcode::POP);
    if (frames) Op(PsOpcode::COPYPAGE);
    const int d = NumSlot();
    Patch(d, Here() - top);
    return Op(PsOpcode::LOOP);
  }
};

// Records what the run reports to its host.
struct RunRecorder : PostScript::InterpretErrorCallbackHandler,
                     PostScript::InterpretPauseCallbackHandler,
                     PostScript::InterpretRanToCompletionCallbackHandler {
  uint32_t OnInterpretError(uint32_t code, const std::string&, const std::string&, int32_t line) override {
    errors.push_back(code);
    positions.push_back(line);
    return continue_after_error ? 0 : code;
  }
  void OnInterpretPause() override { ++pauses; }
  void OnInterpretRanToCompletion(uint32_t, uint32_t) override { ++completions; }
  bool continue_after_error = false;
  std::vector<uint32_t> errors;
  std::vector<int32_t> positions;
  int pauses = 0;
  int completions = 0;
};

struct RunFixture : ContainerFixture {
  RunFixture() {
    container.SetCallbackHandler(&recorder);
    container.SetDeferredRenderingTimeout(0);
  }
  ~RunFixture() { container.SetPSTab(nullptr); }
  PsByteCodeInterpreter& psd() { return *container.GetInterpreter(); }
  // Loads the code and runs it whole.
  errorcode_t Run(ByteCode& code) {
    Load(code);
    return psd().StartOrResumeInterpret(-1, static_cast<uint32_t>(-1));
  }
  void Load(ByteCode& code) { psd().Reset(&code.table); }  // Reset loads the table
  const PsStackEntry& Top(int below = 0) { return psd().Entry(psd().GetStackPointer() - 1 - below); }
  RunRecorder recorder;
};
