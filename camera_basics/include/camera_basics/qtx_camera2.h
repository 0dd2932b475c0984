#pragma once
// The client of one generation-2 camera: the generation-3 client's connection, transport,
// getters and address changes, with the generation-2 camera's value ranges, its adaptive JPEG
// control and its 33 settings. The firmware updater uses the same client.
#include <string>

#include "camera_basics/qtx_camera3.h"

class QTXCamera2 : public QTXCamera3 {
 public:
  QTXCamera2() = default;
  QTXCamera2(const std::string& address, int port) : QTXCamera3(address, port) {}

  int generation() const override { return 2; }

  // 320 or 640; 240 or 480.
  bool setImageWidth(int value, bool force) override;
  bool setImageHeight(int value, bool force) override;
  // 100 selects the camera's adaptive JPEG control where its application version has it.
  bool setImageQuality(int value, bool force) override;
  // The generation-2 camera has no automatic contrast to switch off first.
  bool setImageContrast(int value, bool force) override;
  // 0..640 in steps of 16; 0..480 in steps of 8.
  bool setROIWidth(int value, bool force) override;
  bool setROIHeight(int value, bool force) override;
  // Reads the 33 settings of the camera in their fixed order.
  bool cacheSettings(bool force) override;

 protected:
  std::vector<CacheStep> refreshSteps() override;
};
