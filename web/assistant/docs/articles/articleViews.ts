import type { ComponentType } from 'react';
import type { ArticleProps } from '../articleParts';
import type { DocumentArticleId } from '../docTopics';
import { AccountArticle } from './AccountArticle';
import { InputParametersArticle } from './InputParametersArticle';
import { LifecycleArticle } from './LifecycleArticle';

/** The article view of each topic; a topic without one is listed as "Soon". */
export const docArticleViews: Partial<Record<DocumentArticleId, ComponentType<ArticleProps>>> = {
  account: AccountArticle,
  lifecycle: LifecycleArticle,
  'input-parameters': InputParametersArticle,
};
