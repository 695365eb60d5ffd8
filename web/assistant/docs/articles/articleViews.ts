import type { ComponentType } from 'react';
import type { ArticleProps } from '../articleParts';
import type { DocumentArticleId } from '../docTopics';
import { InputParametersArticle } from './InputParametersArticle';

/** The article view of each topic; a topic without one is listed as "Soon". */
export const docArticleViews: Partial<Record<DocumentArticleId, ComponentType<ArticleProps>>> = {
  'input-parameters': InputParametersArticle,
};
