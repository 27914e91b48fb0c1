// placeholder for folders that have no sources yet
