#pragma once

// Registers the list of cases and their sessions.
void RegisterCaseLists();
