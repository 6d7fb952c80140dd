// The readers of the older MVI-K devices' stored data classes: answer decoding, value records,
// conversion routines, the data-class reader with its tables, the recorder and event readers, the
// station configuration checker, the event classification and the file export.
#pragma once

#include "MviClassAnswer.h"
#include "MviClassCatalog.h"
#include "MviClassConfig.h"
#include "MviClassConvert.h"
#include "MviClassFileExport.h"
#include "MviClassReader.h"
#include "MviClassRecEvt.h"
#include "MviClassRecords.h"
#include "MviClassStation.h"
#include "MviClassTransCalc.h"
