// Includes the file that includes it back.
#pragma once
