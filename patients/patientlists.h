#pragma once

// Registers the patient, contact and staff lists (their columns and queries).
void RegisterPatientLists();
