// Readers of the Nova record and event files and of the devices' structure and language XML
// files. Include this one header; the topics live beside it.
#pragma once

#include "FileReadOutSource.h"
#include "FileReadOutHeader.h"
#include "FileReadOutRecData.h"
#include "FileReadOutAsync.h"
#include "FileReadOutEvents.h"
#include "FileReadOutXML.h"
#include "FileReadOutRecSQL.h"
#include "FileReadOutContext.h"
#include "FileReadOutEvtSQL.h"
