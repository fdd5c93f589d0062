// Placeholder translation unit until the sheet and preference classes land.
