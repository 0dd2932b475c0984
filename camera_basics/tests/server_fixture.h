/*
 * Runs a command from a gRPC stub through the real service down to a fake camera and a live
 * pipeline, all within one test. The Bool, Num, Str and Flag helpers build a request, send it over
 * the loopback channel and hand back the status and the reply. The members depend on each other in
 * their declared order, from the camera to the server, and SetUp adds the gRPC side last. TearDown
 * stops the calls first, then the pipeline and its thread.
 */
#pragma once
// The viewer's command service fixture: real gRPC on loopback, the fake camera behind the
// camera client, a pipeline without a window.
#include <gtest/gtest.h>
#include <grpcpp/grpcpp.h>

#include <memory>
#include <string>
#include <thread>

#include "camera_basics/qtx_camera3_server.h"
#include "fake_camera/fake_camera.h"
#include "vemtic_test/temp_root.h"
#include "video_test_support.h"

// The command service of a viewer over real gRPC on loopback, with the fake camera behind the
// camera client of the generation given.
template <typename Client>
class ServerFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(pipeline_.init());
    grpc::ServerBuilder builder;
    // Port 0 lets the system choose. The chosen number is in port_ once BuildAndStart has
    // returned, so the channel can be created only after that.
    builder.AddListeningPort("127.0.0.1:0", grpc::InsecureServerCredentials(), &port_);
    builder.RegisterService(&server_);
    grpc_server_ = builder.BuildAndStart();
    ASSERT_TRUE(grpc_server_);
    stub_ = QTXCamera2Service::NewStub(
        grpc::CreateChannel("127.0.0.1:" + std::to_string(port_), grpc::InsecureChannelCredentials()));
  }
  void TearDown() override {
    grpc_server_->Shutdown();
    pipeline_.exit();
    runner_.join();
  }
  // The pipeline runs without a window; its sink takes the state change without a frame.
  static bool UseFakeSink() {
    UDPPipeline::setSinkFactory("fakesink", [](GstElement* sink) { g_object_set(sink, "async", FALSE, nullptr); });
    return true;
  }

  // The log lines repeat the magic number in braces, which lets a test tie a line to its call. A
  // ClientContext serves one call, so each helper makes a new one.
  grpc::Status Bool(InstrBoolType type, bool set, bool value, Instruction_Boolean_Response& reply, bool force = false) {
    Instruction_Boolean_Request request;
    request.set_instr_type(type);
    request.set_set(set);
    request.set_value(value);
    request.set_force(force);
    request.set_magic(4711);
    request.set_camera_index(3);
    grpc::ClientContext context;
    return stub_->BoolCommand(&context, request, &reply);
  }
  grpc::Status Num(InstrNumType type, bool set, int value, Instruction_Numeric_Response& reply, bool force = false) {
    Instruction_Numeric_Request request;
    request.set_instr_type(type);
    request.set_set(set);
    request.set_value(value);
    request.set_force(force);
    request.set_magic(12);
    grpc::ClientContext context;
    return stub_->NumCommand(&context, request, &reply);
  }
  grpc::Status Str(InstrStrType type, bool set, const std::string& value, Instruction_String_Response& reply) {
    Instruction_String_Request request;
    request.set_instr_type(type);
    request.set_set(set);
    request.set_value(value);
    request.set_magic(13);
    grpc::ClientContext context;
    return stub_->StrCommand(&context, request, &reply);
  }
  grpc::Status Flag(InstrFlagType type, Instruction_Flag_Response& reply, bool force = false) {
    Instruction_Flag_Request request;
    request.set_instr_type(type);
    request.set_force(force);
    request.set_magic(14);
    grpc::ClientContext context;
    return stub_->FlagCommand(&context, request, &reply);
  }

  vemtic::test::TempRoot root_;
  fakecam::FakeCamera camera_{"127.0.0.77"};
  Client client_{camera_.address(), camera_.port()};
  // Exists for the side effect of its initialiser: the sink factory has to be set before pipeline_
  // is built below.
  bool fake_sink_ = UseFakeSink();
  uint16_t video_port_ = videotest::FreeUdpPort();
  videotest::Sender sender_{video_port_, 320, 240};
  UDPPipeline pipeline_{video_port_, 1280, 960, client_.generation() == 3, false};
  // Calls into pipeline_, so it must stay declared after it. TearDown has to join it, because
  // destroying a joinable thread ends the program.
  std::thread runner_{[this] { pipeline_.run(); }};
  // Passing false leaves the monitor to the tests, which call monitorPass() themselves.
  QTXCamera3Server server_{client_, pipeline_, false};
  int port_ = 0;
  std::unique_ptr<grpc::Server> grpc_server_;
  std::unique_ptr<QTXCamera2Service::Stub> stub_;
};

