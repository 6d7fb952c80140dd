// The device data model of the Nova family: binary records of commands and files, data class
// records, enumerations and constants. Include this one header; the topics live beside it.
#pragma once

#include "MvNovaStructTime.h"
#include "MvNovaStructEnums.h"
#include "MvNovaStructRecords.h"
#include "MvNovaStructClasses.h"
#include "MvNovaStructInfo.h"
