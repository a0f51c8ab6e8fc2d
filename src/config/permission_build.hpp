// Building the permission sets from the packaged catalogue and capability files.
#pragma once

#include "config/app_config.hpp"

namespace vorlin::config {

struct PermissionBuilder {
  static Result<PermissionSets> build(const PackagedFiles& files, const PathVariables& variables);
};

}  // namespace vorlin::config
