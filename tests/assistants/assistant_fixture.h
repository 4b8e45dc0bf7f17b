// SPDX-License-Identifier: MIT
// The fixture of the assistant module tests: a fresh host, a project, the module loaded from its
// own file and its menu updated.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "fixtures.h"
#include "loader.h"

namespace orv::test {

class AssistantTest : public testing::Test {
 protected:
  explicit AssistantTest(const char* module) : path_(std::string(ORVANE_PLUGIN_DIR) + "/" + module + ".so") {}
  void SetUp() override { ResetHost(); }
  void TearDown() override {
    module_.reset();
    ResetHost();
  }
  // Loads the project and the module; answers whether the menu update enabled the command.
  bool Prepare(const ProjectValue& project) {
    module_.reset();
    ResetHost();
    LoadProject(project);
    module_ = LoadedAssistant::Load(path_);
    command_ = module_->commands().front();
    const CallOutcome update = module_->UpdateMenus(2);
    EXPECT_EQ(update.failure, 0);
    EXPECT_TRUE(update.problems.empty());
    return module_->IsEnabled(command_);
  }

  const std::string path_;
  std::unique_ptr<LoadedAssistant> module_;
  int32_t command_ = 0;
};

}  // namespace orv::test
