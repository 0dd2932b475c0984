/*
 * Checks how a container files callback handlers by kind and forwards events to them. Registering
 * an object puts it in the slot of each handler kind it derives from and replaces what was there,
 * while its other slots stay as they were. The small handler structs override few operations on
 * purpose, so that a forwarder can be seen with no handler, with a handler's default operation and
 * with a real override. The last test covers the database handler that a container starts with.
 */
#include <gtest/gtest.h>

#include "engine_fixture.h"

using namespace PostScript;

namespace {

struct Both : VariableCallbackHandler, AudioCallbackHandler {
  void OnVariableChanged(const char* name, const GenericValue&) override { changed.emplace_back(name); }
  void OnBeep(uint32_t, uint32_t, uint32_t) override {}
  void OnMultibeepStart(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) override {}
  void OnMultibeepStop(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) override {}
  std::vector<std::string> changed;
};

// A handler of a kind that the container refuses, used to provoke the registration error.
struct CompilerOnly : CompileProgressCallbackHandler {
  void OnProgressChanged(uint32_t, const std::string&) override {}
};

// Returns the width, so that a test can tell the handler's own result from a forwarder's fixed
// one.
struct LegacyOnly : FrameRenderedCallbackHandler {
  uint32_t OnLegacyFrameRendered(uint8_t*, uint32_t width, uint32_t) override {
    ++calls;
    return width;
  }
  int calls = 0;
};

struct RgbTaker : FrameRenderedCallbackHandler, DocumentRenderedCallbackHandler {
  uint32_t OnRgbFrameRendered(uint32_t* pixels, uint32_t, uint32_t) override { return pixels[0]; }
  uint32_t OnPdfDocumentRendered(const uint8_t*, uint32_t length) override { return length; }
};

struct Access : VariableAccessCallbackHandler {
  void OnVariableAccess(const char* name, const GenericValue&) override { names.emplace_back(name); }
  std::vector<std::string> names;
};

TEST(Handlers, OneObjectFillsEverySlotOfItsKinds) {
  ContainerFixture f;
  Both both;
  EXPECT_EQ(f.container.SetCallbackHandler(&both), 0u);
  EXPECT_EQ(f.container.GetVariableHandler(), &both);
  EXPECT_EQ(f.container.GetAudioHandler(), &both);
  EXPECT_EQ(f.container.GetConfigurationHandler(), nullptr);
}

TEST(Handlers, RefusedRegistrationsChangeNothing) {
  ContainerFixture f;
  CompilerOnly compiler;
  PostScript::DatabaseCallbackHandler* before = f.container.GetDatabaseHandler();
  EXPECT_EQ(f.container.SetCallbackHandler(&compiler), 0x470000A1u);
  EXPECT_EQ(f.container.SetCallbackHandler(nullptr), 0x470000A1u);
  EXPECT_EQ(f.container.GetDatabaseHandler(), before);
}

TEST(Handlers, RemoveByKind) {
  ContainerFixture f;
  struct Case {
    uint32_t kind;
    errorcode_t rc;
  };
  // The accepted kinds have a gap: 8 and 12 work, 9 to 11 do not, and 0 and 19 lie just outside
  // the ends. Nothing is registered here first, so success does not depend on an earlier
  // registration.
  const Case cases[] = {{0, 0x470000A1}, {1, 0},  {8, 0},  {9, 0x470000A1}, {10, 0x470000A1}, {11, 0x470000A1},
                        {12, 0},         {18, 0}, {19, 0x470000A1}};
  for (const Case& c : cases) EXPECT_EQ(f.container.RemoveCallbackHandler(c.kind), c.rc) << c.kind;
  EXPECT_EQ(f.container.GetDatabaseHandler(), nullptr);  // kind 8 removed the default handler
}

TEST(Handlers, FrameAndDocumentForwarders) {
  ContainerFixture f;
  uint32_t pixel = 77;
  uint8_t bytes[4] = {};
  // no handler, handler without the operation, handler with it
  EXPECT_EQ(f.container.OnRgbFrameRendered(&pixel, 1, 1), 4095u);
  EXPECT_EQ(f.container.OnLegacyFrameRendered(bytes, 1, 1), 4095u);
  EXPECT_EQ(f.container.OnSvgDocumentRendered(bytes, 4), 4095u);

  LegacyOnly legacy;
  f.container.SetCallbackHandler(&legacy);
  // The default RGB operation answers 123456, which differs from the 4095 of an empty slot. The
  // frame does not fall back to the legacy operation, so its call count stays 0.
  EXPECT_EQ(f.container.OnRgbFrameRendered(&pixel, 1, 1), 123456u);
  EXPECT_EQ(legacy.calls, 0);
  EXPECT_EQ(f.container.OnLegacyFrameRendered(bytes, 9, 1), 9u);
  EXPECT_EQ(legacy.calls, 1);

  RgbTaker taker;
  f.container.SetCallbackHandler(&taker);
  EXPECT_EQ(f.container.OnRgbFrameRendered(&pixel, 1, 1), 77u);
  // The new handler took over the frame slot, so the width of 9 no longer comes back; the default
  // legacy operation returns 0.
  EXPECT_EQ(f.container.OnLegacyFrameRendered(bytes, 9, 1), 0u);
  EXPECT_EQ(f.container.OnPdfDocumentRendered(bytes, 4), 4u);
  EXPECT_EQ(f.container.OnPngDocumentRendered(bytes, 4), 0u);
}

TEST(Handlers, VariableChangeGoesToAccessThenChange) {
  ContainerFixture f;
  Access access;
  f.container.SetCallbackHandler(&access);
  f.container.OnVariableChanged("x", GenericValue::Integer(1));
  EXPECT_EQ(access.names, std::vector<std::string>{"x"});

  struct Order : VariableCallbackHandler, VariableAccessCallbackHandler {
    void OnVariableChanged(const char*, const GenericValue&) override { seen += "C"; }
    void OnVariableAccess(const char*, const GenericValue&) override { seen += "A"; }
    std::string seen;
  } order;
  // Fills both variable slots at once, which ends the reports to the earlier access handler.
  f.container.SetCallbackHandler(&order);
  f.container.OnVariableChanged("x", GenericValue::Integer(1));
  EXPECT_EQ(order.seen, "AC");
  EXPECT_EQ(access.names.size(), 1u);  // replaced kind by kind
}

TEST(Handlers, TheDefaultDatabaseHandlerNeedsATerminal) {
  ContainerFixture f;
  PostScript::DatabaseCallbackHandler* handler = f.container.GetDatabaseHandler();
  // With no select sender installed, the default handler reports an error instead of sending.
  EXPECT_EQ(handler->OnSqlSelectEncountered(3, "T", "c", "", "S3"), 0x440000F0u);
  // Static, so that the lambda can use it without a capture.
  static std::string sent;
  TargetRuntime::SetSelectSender([](uint32_t id, const char* table, const char* columns, const char* condition) {
    sent = std::to_string(id) + table + columns + condition;
    return errorcode_t{0};
  });
  EXPECT_EQ(handler->OnSqlSelectEncountered(3, "T", "c", "k>1", "S3"), 0u);
  // The id, table, columns and condition reach the sender in that order; the last argument, "S3",
  // does not.
  EXPECT_EQ(sent, "3Tck>1");
  // The sender is set on TargetRuntime and not on this container, so it is removed here to keep it
  // from later tests.
  TargetRuntime::SetSelectSender(nullptr);
}

}  // namespace
