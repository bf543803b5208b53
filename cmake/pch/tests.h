// The headers of nearly every test unit, compiled once for all test programs.
#include "cmake/pch/core.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
