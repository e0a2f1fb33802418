/*
 * Keeps the index, command name and caption that each source is given.
 */
#include "CaptureSource.h"

CaptureSource::CaptureSource(SourceIndex::Index index, QString name, QString caption)
    : m_index(index), m_name(std::move(name)), m_caption(std::move(caption))
{ }
