#pragma once
// Part of the front end's one header.
#include "gtest/gtest.h"
